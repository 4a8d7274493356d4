#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kestrel/extraction_plans.h"
#include "kestrel/plan_walk.h"
#include "kestrel/flagged_bytes.h"
#include "inspect/image_report.h"
#include "kestrel/plan_read.h"

// The inspector's side of a plan walk: the file kestrel-extract would
// write at each step, or would not, with the checksums of its bytes and the
// flagged sectors it takes bytes from, added to `report`. It follows the
// work buffer as kestrel-extract fills it, from `buffer` on, through the
// plan's `reads` (cuts first, then regions); `workBuffer` holds each
// piece's bytes when its call comes.
class FileDescriber final : public PlanSink {
public:
    FileDescriber(ImageReport& report, int image, const ExtractionPlan& plan, const std::vector<PlanRead>& reads,
                  const FlaggedBytes& buffer, const std::uint8_t* workBuffer)
        : report_(report), image_(image), plan_(plan), reads_(reads), buffer_(buffer), workBuffer_(workBuffer)
    {
    }

    void cutRead(const FileCut& cut) override;
    void cutUnread(const FileCut& cut) override;
    void musFile(const MusRegion& region, const char* name, const MusDirectoryEntry& entry) override;
    void regionUnread(const MusRegion& region) override;
    // The plan's reads were made once, before the walk: each read of the
    // walk is the next of them, its bytes as it left them.
    int read(ExtractionRun& run, const SectorAddress& start, int length) override;

    // The work buffer once the walk is over.
    const FlaggedBytes& buffer() const { return buffer_; }

private:
    // The walk hands on the plan's own entries, so their place in the plan
    // is their place in `reads_`.
    void readCut(const FileCut& cut);
    // Once for each region, at its first call.
    void readRegion(const MusRegion& region);
    void apply(std::size_t read, int length);
    void addFile(FileReport file);

    ImageReport& report_;
    int image_;
    const ExtractionPlan& plan_;
    const std::vector<PlanRead>& reads_;
    FlaggedBytes buffer_;
    const std::uint8_t* workBuffer_;
    const MusRegion* lastRegion_ = nullptr;
    std::size_t nextRead_ = 0;
};
