#pragma once

#include <cstdint>
#include <vector>

#include "kestrel/extraction_run.h"
#include "reader/d88_reader.h"
#include "reader/sector_address.h"

// How far one read of a plan gets on the selected image.
struct PlanReadCheck {
    int bytesRead;  // what the read yields, as kestrel-extract counts it
    int bytesWanted;
    // When bytesRead < bytesWanted: the sector the read stopped at, the
    // bytes the read needed from it, the bytes it holds of those, and
    // whether its track lists it at all (false: the sector is missing).
    SectorAddress stopSector;
    int stopSectorWanted;
    int stopSectorHeld;
    bool stopSectorListed;
};

// One sector that a read of a run asks the reader for, and what it leaves
// in the work buffer.
struct SectorRead {
    SectorAddress at;
    int bufferOffset;  // where its bytes start in the work buffer
    int bytesCopied;   // how many of its bytes the read leaves there
    bool found;        // whether the track has it; `record` only then
    D88SectorRecord record;
};

// One read of a plan: what it yields, and the sectors it asks for, in
// order: each piece it counted and, when it stopped short, the sector it
// stopped at, with the bytes that sector copied into the buffer all the
// same (none when it is not there).
struct PlanRead {
    PlanReadCheck check;
    std::vector<SectorRead> sectors;
    // The bytes the read left in the work buffer, all it cleared and filled.
    std::vector<std::uint8_t> bytes;
};

// Reads `length` bytes from `start` into the work buffer exactly as
// kestrel-extract does, in one walk that also tells each sector the read
// asks for and where it stopped short, if it did.
PlanRead readAndCheck(ExtractionRun& run, const SectorAddress& start, int length);
