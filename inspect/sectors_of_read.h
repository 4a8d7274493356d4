#pragma once

#include <vector>

#include "reader/d88_reader.h"
#include "reader/sector_address.h"

// One sector that a read of a run asks the reader for, and what it leaves
// in the work buffer.
struct SectorRead {
    SectorAddress at;
    int bufferOffset;  // where its bytes start in the work buffer
    int bytesCopied;   // how many of its bytes the read leaves there
    bool found;        // whether the track has it; `record` only then
    D88SectorRecord record;
};

// The sectors a read of `length` bytes from `start` asks for, in order,
// when it yields `bytesRead` (a whole number of pieces, or `length`): each
// piece it counted and, when it stopped short, the sector it stopped at.
// The run steps through the set's sector range, R 1 ... 5 of each side.
// Each is looked up on the selected image: its record, and for the one the
// read stopped at the bytes that sector copied into the buffer all the same.
std::vector<SectorRead> sectorsOfRead(D88Reader& reader, const SectorAddress& start, int length, int bytesRead);
