/*
 * Drives a plan through a sink, one read at a time, handing over what each read yields before the
 * next overwrites the buffer.
 */
#include "kestrel/plan_walk.h"

namespace {

int readForSink(ExtractionRun& run, const SectorAddress& start, int length, PlanSink& sink)
{
    const int got = sink.read(run, start, length);
    sink.readDone(start, length, got);
    return got;
}

}  // namespace

const MusRegion* walkPlan(ExtractionRun& run, const ExtractionPlan& plan, PlanSink& sink)
{
    for (const FileCut& cut : plan.cuts) {
        // Only 0 counts as unread: 10000 of PROG's 18432 bytes still reach cutRead.
        if (readForSink(run, cut.start, cut.skip + cut.size, sink) == 0) {
            sink.cutUnread(cut);
        } else {
            sink.cutRead(cut);
        }
    }
    for (const MusRegion& region : plan.musRegions) {
        if (readForSink(run, region.start, region.length, sink) == 0) {
            sink.regionUnread(region);
            return &region;
        }
        for (int k = 0; k < region.entryCount; ++k) {
            // Decoded from the buffer on each pass, so musFile must leave the directory intact. On
            // the master's P region, k = 2 takes bytes 8 to 11 and gives "MUS14P".
            const MusDirectoryEntry entry = readMusDirectoryEntry(run.workBuffer.data(), k);
            char name[musFileNameSize];
            formatMusFileName(region, region.firstNumber + k, name);
            sink.musFile(region, name, entry);
        }
    }
    return nullptr;
}
