#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kestrel/extraction_plans.h"
#include "kestrel/plan_walk.h"
#include "inspect/flagged_bytes.h"
#include "inspect/image_check.h"
#include "inspect/plan_read.h"
#include "inspect/report_printer.h"

// The inspector's side of a plan walk: a line for each file kestrel-extract
// would write, or would not, and for each one that takes bytes from flagged
// sectors, which. It follows the work buffer as kestrel-extract fills it,
// from `buffer` on, through the plan's `reads` (cuts first, then regions).
class FileDescriber final : public PlanSink {
public:
    FileDescriber(ReportPrinter& report, int image, const ExtractionPlan& plan, const std::vector<PlanRead>& reads,
                  const FlaggedBytes& buffer, ImageCheck& imageCheck)
        : report_(report), image_(image), plan_(plan), reads_(reads), buffer_(buffer), imageCheck_(imageCheck)
    {
    }

    void cutRead(const FileCut& cut) override;
    void cutUnread(const FileCut& cut) override;
    void musFile(const MusRegion& region, const char* name, const MusDirectoryEntry& entry) override;
    void regionUnread(const MusRegion& region) override;

    // The work buffer once the walk is over.
    const FlaggedBytes& buffer() const { return buffer_; }

private:
    // The walk hands on the plan's own entries, so their place in the plan
    // is their place in `reads_`.
    void readCut(const FileCut& cut);
    // Once for each region, at its first call.
    void readRegion(const MusRegion& region);
    void apply(std::size_t read, int length);
    void printFlaggedBytes(const char* name, std::int64_t offset, std::int64_t size);

    ReportPrinter& report_;
    int image_;
    const ExtractionPlan& plan_;
    const std::vector<PlanRead>& reads_;
    FlaggedBytes buffer_;
    ImageCheck& imageCheck_;
    const MusRegion* lastRegion_ = nullptr;
};
