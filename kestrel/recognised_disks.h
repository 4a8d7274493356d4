#pragma once

#include <cstdint>

#include "kestrel/disk_labels.h"
#include "kestrel/extraction_plans.h"

// Everything the tools know about one disk of the set, in one row.
struct RecognisedDisk {
    DiskKind kind;
    const char* label;         // labelLength bytes, the zero byte included
    const char* announcement;  // what kestrel-extract prints on finding it
    const char* reportName;    // what kestrel-inspect calls it
    const ExtractionPlan& plan;
};

// The disk of the set that carries these label bytes (at least labelLength
// of them), or nullptr.
const RecognisedDisk* recogniseDisk(const std::uint8_t* labelBytes);
