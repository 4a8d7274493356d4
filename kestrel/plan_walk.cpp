#include "kestrel/plan_walk.h"

const MusRegion* walkPlan(ExtractionRun& run, const ExtractionPlan& plan, PlanSink& sink)
{
    for (const FileCut& cut : plan.cuts) {
        if (readIntoWorkBuffer(run, cut.start, cut.skip + cut.size) == 0) {
            sink.cutUnread(cut);
        } else {
            sink.cutRead(cut);
        }
    }
    for (const MusRegion& region : plan.musRegions) {
        if (readIntoWorkBuffer(run, region.start, region.length) == 0) {
            sink.regionUnread(region);
            return &region;
        }
        for (int k = 0; k < region.entryCount; ++k) {
            const MusDirectoryEntry entry = readMusDirectoryEntry(run.workBuffer.data(), k);
            char name[musFileNameSize];
            formatMusFileName(region, region.firstNumber + k, name);
            sink.musFile(region, name, entry);
        }
    }
    return nullptr;
}
