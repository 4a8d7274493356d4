#pragma once

#include <vector>

#include "reader/sector_address.h"
#include "kestrel/extraction_run.h"
#include "inspect/plan_read_check.h"
#include "inspect/sectors_of_read.h"

// One read of a plan: what it yields, and the sectors it asks for.
struct PlanRead {
    PlanReadCheck check;
    std::vector<SectorRead> sectors;
};

// Reads `length` bytes from `start` into the work buffer as kestrel-extract
// does (see checkPlanRead), and finds the sectors the read asked for.
PlanRead readAndCheck(ExtractionRun& run, const SectorAddress& start, int length);
