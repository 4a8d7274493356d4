#pragma once

#include <optional>

#include "reader/d88_reader.h"
#include "reader/sector_address.h"

// The sector at which a read of a run stopped short.
struct ReadStop {
    SectorAddress at;
    int wanted;  // the bytes the read needed from it
    int held;    // how many of those it holds: what it copied into the work buffer all the same
};

// For a read of `length` bytes from `start` that yielded `bytesRead`: the
// sector it stopped at, looked up on the selected image, or nothing when it
// did not stop short or its size code names no sector size. A read counts
// whole pieces only until it stops, so it stopped at the sector after the
// ones it counted; the run steps through the set's sector range, R 1 ... 5
// of each side.
std::optional<ReadStop> readStop(D88Reader& reader, const SectorAddress& start, int length, int bytesRead);
