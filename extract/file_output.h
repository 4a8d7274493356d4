#pragma once

#include <cstdint>

#include "kestrel/extraction_run.h"

// Announces and writes one output file in the current directory, replacing
// any file of that name. A file that cannot be created, written or closed is
// reported on the standard error and marks the run; returns whether it was
// written.
bool writeFile(ExtractionRun& run, const char* name, const std::uint8_t* data, int size);
