/*
 * Checks the read first, since sectorsOfRead needs the byte count it yields.
 */
#include "inspect/plan_read.h"

PlanRead readAndCheck(ExtractionRun& run, const SectorAddress& start, int length)
{
    const PlanReadCheck check = checkPlanRead(run, start, length);
    return PlanRead{check, sectorsOfRead(run.reader, start, length, check.bytesRead)};
}
