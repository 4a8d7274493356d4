#pragma once

#include "reader/sector_address.h"
#include "kestrel/extraction_run.h"

// How far one read of a plan gets on the selected image.
struct PlanReadCheck {
    int bytesRead;    // what the read yields, as kestrel-extract counts it
    int bytesWanted;
    // When bytesRead < bytesWanted: the sector the read stopped at, the
    // bytes the read needed from it, the bytes it holds of those, and
    // whether its track lists it at all (false: the sector is missing).
    SectorAddress stopSector;
    int stopSectorWanted;
    int stopSectorHeld;
    bool stopSectorListed;
};

// Reads `length` bytes from `start` into the work buffer exactly as
// kestrel-extract does, then finds the sector where the read stopped short,
// if it did. The reader's sector range must be the set's own
// (firstSectorOfSide ... lastSectorOfSide), as it is for every read of a run.
PlanReadCheck checkPlanRead(ExtractionRun& run, const SectorAddress& start, int length);
