#pragma once

#include "kestrel/extraction_plans.h"
#include "kestrel/extraction_run.h"

// What a walk through a plan finds, piece by piece, in the order
// kestrel-extract writes the files. Each piece is in the work buffer when
// its call comes.
class PlanSink {
public:
    virtual ~PlanSink() = default;
    // The cut's read yielded bytes: the file is the `cut.size` bytes from
    // `cut.skip` on.
    virtual void cutRead(const FileCut& cut) = 0;
    // The cut's read yielded nothing: the file is not written, and the plan
    // goes on.
    virtual void cutUnread(const FileCut& cut) = 0;
    // File `name` of a region read whole: `entry.size` bytes from `entry.offset`.
    virtual void musFile(const MusRegion& region, const char* name, const MusDirectoryEntry& entry) = 0;
    // The region's read yielded nothing: the plan ends here.
    virtual void regionUnread(const MusRegion& region) = 0;
    // Each read of the walk, once it is in the work buffer and before the
    // pieces it yields: `got` of the `length` bytes asked for from `start`.
    virtual void readDone(const SectorAddress& /*start*/, int /*length*/, int /*got*/) {}
    // Reads a piece into the work buffer for the walk and returns the bytes
    // it yields: kestrel-extract's own read, unless the sink already holds
    // what that read yields, or reads it in a way that tells it more.
    virtual int read(ExtractionRun& run, const SectorAddress& start, int length)
    {
        return readIntoWorkBuffer(run, start, length);
    }
};

// Walks `plan` on the selected image, reading each piece into the work
// buffer just before it goes to `sink`. Returns the region whose read
// yielded nothing (where the plan ended), or nullptr when it completed.
const MusRegion* walkPlan(ExtractionRun& run, const ExtractionPlan& plan, PlanSink& sink);
