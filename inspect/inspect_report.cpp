#include "inspect/inspect_report.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "kestrel/disk_labels.h"
#include "kestrel/extraction_run.h"
#include "kestrel/plan_walk.h"
#include "kestrel/recognised_disks.h"
#include "kestrel/run_rules.h"
#include "reader/image_facts.h"
#include "inspect/file_describer.h"
#include "kestrel/flagged_bytes.h"
#include "kestrel/plan_read.h"
#include "kestrel/sector_flags.h"
#include "inspect/track_records.h"

namespace {

void readHeaderFacts(ImageReport& report, D88Reader& reader, int image)
{
    report.index = image;
    report.offset = reader.imageOffset(image);
    report.name = reader.diskName();
    report.mediaType = reader.mediaType();
    report.writeProtection = reader.writeProtection();
    report.diskSize = reader.diskSizeField();
    report.trackTableLength = trackTableLength(reader);
    for (int track = 0; track < report.trackTableLength; ++track) {
        report.tracksPresent += trackPresent(reader, track) ? 1 : 0;
    }
}

// The image's own bytes, read once, in pieces.
ImageChecksums imageChecksums(D88Reader& reader, std::int64_t offset, std::int64_t diskSize, std::int64_t fileSize)
{
    ImageChecksums out;
    if (diskSize < D88Reader::headerSize) {
        return out;
    }
    const std::int64_t end = std::min(offset + diskSize, fileSize);
    out.scope = end < offset + diskSize ? ImageChecksums::Scope::toFileEnd : ImageChecksums::Scope::image;
    ChecksumMaker maker;
    static std::vector<std::uint8_t> piece(D88Reader::windowSize);
    std::int64_t at = offset;
    while (at < end) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(end - at, std::ssize(piece)));
        const std::size_t got = reader.readBytes(at, piece.data(), wanted);
        maker.update(piece.data(), got);
        at += static_cast<std::int64_t>(got);
        if (got < wanted) {
            break;
        }
    }
    out.bytes = at - offset;
    out.sums = maker.finish();
    return out;
}

ReadReport readReport(D88Reader& reader, int image, const char* what, const PlanRead& read, ImageCheck& imageCheck)
{
    ReadReport report;
    report.what = what;
    report.check = read.check;
    if (read.check.bytesRead < read.check.bytesWanted && !read.check.stopSectorListed) {
        // On disks written by other tools, the usual reason.
        if (const std::optional<D88SectorRecord> other = sameIdsOtherSize(reader, read.check.stopSector)) {
            report.otherSizeCode = other->n;
        }
    }
    for (const SectorRead& sector : read.sectors) {
        if (sector.found && sectorFlagged(sector.record)) {
            const FlaggedSector flagged{image, sector.at, sector.record};
            report.flagged.push_back(flagged);
            imageCheck.addSector(flagged);
        }
    }
    return report;
}

// The reads of the plan, in its order: its cuts, then its regions.
std::vector<PlanRead> planReads(ImageReport& report, ExtractionRun& run, int image, const ExtractionPlan& plan)
{
    std::vector<PlanRead> reads;
    for (const FileCut& cut : plan.cuts) {
        reads.push_back(readAndCheck(run, cut.start, cut.skip + cut.size));
        report.reads.push_back(readReport(run.reader, image, cut.name, reads.back(), report.check));
    }
    for (const MusRegion& region : plan.musRegions) {
        reads.push_back(readAndCheck(run, region.start, region.length));
        report.reads.push_back(readReport(run.reader, image, region.label, reads.back(), report.check));
    }
    return reads;
}

// `stopRegion`: where the image's plan ended short, or nullptr.
void foretellExtractor(ImageReport& report, int image, DiskKind kind, const MusRegion* stopRegion,
                       ExtractorState& state)
{
    if (state.stopImage >= 0) {
        report.visited = false;
        report.stopImage = state.stopImage;
        report.action = ImageAction::passOver;
        return;
    }
    ImageAction action = state.rules.decide(kind);
    if (action == ImageAction::extract) {
        action = state.rules.planRan(kind, stopRegion == nullptr);
    }
    if (action == ImageAction::stopRun && stopRegion != nullptr) {
        report.stopRegion = stopRegion->label;
        state.stopImage = image;
    }
    report.action = action;
}

}  // namespace

ImageReport reportImage(ExtractionRun& run, int image, std::int64_t fileSize, ExtractorState& state)
{
    ImageReport report;
    D88Reader& reader = run.reader;
    reader.selectImage(image);
    reader.setSectorRange(firstSectorOfSide, lastSectorOfSide);
    readHeaderFacts(report, reader, image);

    // kestrel-extract reads every image's label, D88 or not. Its reads come
    // first, so that what they yield is what they yield in its run.
    const PlanRead label = readAndCheck(run, labelSector, labelSectorLength);
    report.label = readReport(reader, image, "label sector", label, report.check);
    std::copy_n(run.workBuffer.begin(), labelLength, report.labelBytes.begin());
    const RecognisedDisk* disk = recogniseDisk(run.workBuffer.data());
    report.disk = disk;

    // The work buffer as kestrel-extract would fill it here; an image it
    // does not extract leaves it as it was after the label read, or, when
    // the run never reaches the image, before it.
    const bool visited = state.stopImage < 0;
    FlaggedBytes buffer = state.buffer;
    buffer.read(image, labelSectorLength, label.sectors);
    if (visited) {
        state.buffer = buffer;
    }

    const MusRegion* stopRegion = nullptr;
    if (disk != nullptr) {
        const std::vector<PlanRead> reads = planReads(report, run, image, disk->plan);
        // The files in the order kestrel-extract writes them, by its own walk
        // of the plan, each piece as the reads above left it in the work
        // buffer: every read of the plan is one walk.
        FileDescriber describer{report, image, disk->plan, reads, buffer, run.workBuffer.data()};
        stopRegion = walkPlan(run, disk->plan, describer);
        buffer = describer.buffer();
    }
    foretellExtractor(report, image, disk != nullptr ? disk->kind : DiskKind::none, stopRegion, state);
    if (visited && report.action == ImageAction::extract) {
        state.buffer = buffer;
    }

    // Then what only the inspector reads: the whole image, and its tracks.
    report.checksums = imageChecksums(reader, report.offset, report.diskSize, fileSize);
    report.judgement = judgeSelectedImage(reader, fileSize);
    report.readsReported = report.judgement.d88 || disk != nullptr;
    if (!report.readsReported) {
        report.check = {};
    }
    state.anyFlagged = state.anyFlagged || !report.check.sectors.empty();
    return report;
}
