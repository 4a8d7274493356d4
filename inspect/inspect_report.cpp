#include "inspect/inspect_report.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kestrel/disk_labels.h"
#include "kestrel/extraction_run.h"
#include "kestrel/input_check.h"
#include "kestrel/plan_walk.h"
#include "kestrel/recognised_disks.h"
#include "kestrel/run_rules.h"
#include "reader/image_facts.h"
#include "inspect/extractor_state.h"
#include "inspect/file_describer.h"
#include "inspect/flagged_bytes.h"
#include "inspect/header_facts.h"
#include "inspect/image_check.h"
#include "inspect/plan_read.h"
#include "inspect/plan_read_check.h"
#include "inspect/report_printer.h"
#include "inspect/sector_flags.h"
#include "inspect/sector_names.h"
#include "inspect/sectors_of_read.h"
#include "inspect/track_records.h"
#include "platform/standard_output.h"

namespace {

void printReadCheck(ReportPrinter& report, D88Reader& reader, const char* what, const PlanReadCheck& check)
{
    report.add("read %s: %d of %d bytes", what, check.bytesRead, check.bytesWanted);
    if (check.bytesRead < check.bytesWanted) {
        const SectorAddress& at = check.stopSector;
        report.add("; first %s sector: %s", check.stopSectorListed ? "short" : "missing", sectorName(at).c_str());
        if (check.stopSectorListed) {
            report.add(" (%d of %d bytes)", check.stopSectorHeld, check.stopSectorWanted);
        } else if (const D88SectorRecord* other = sameIdsOtherSize(reader, at)) {
            // On disks written by other tools, the usual reason.
            report.add("; track %d holds C%d H%d R%d with N%d", at.track, at.c, at.h, at.r, other->n);
            const int size = sectorSizeOf(other->n);
            if (size > 0) {
                report.add(" (%d-byte sectors)", size);
            } else {
                report.add(" (no sector size)");
            }
        }
    }
    report.end();
}

// The read's line, then a line for each flagged sector it asks for.
void printRead(ReportPrinter& report, D88Reader& reader, int image, const char* what, const PlanRead& read,
               ImageCheck& imageCheck)
{
    printReadCheck(report, reader, what, read.check);
    for (const SectorRead& sector : read.sectors) {
        if (sector.found && sectorFlagged(sector.record)) {
            const FlaggedSector flagged{image, sector.at, sector.record};
            report.line("read %s: flagged sector %s", what, flaggedSectorText(flagged, image).c_str());
            imageCheck.addSector(flagged);
        }
    }
}

// The reads of the plan, in its order: its cuts, then its regions.
std::vector<PlanRead> printPlanReads(ReportPrinter& report, ExtractionRun& run, int image, const ExtractionPlan& plan,
                                     ImageCheck& imageCheck)
{
    std::vector<PlanRead> reads;
    for (const FileCut& cut : plan.cuts) {
        reads.push_back(readAndCheck(run, cut.start, cut.skip + cut.size));
        printRead(report, run.reader, image, cut.name, reads.back(), imageCheck);
    }
    for (const MusRegion& region : plan.musRegions) {
        reads.push_back(readAndCheck(run, region.start, region.length));
        printRead(report, run.reader, image, region.label, reads.back(), imageCheck);
    }
    return reads;
}

void printDisk(ReportPrinter& report, const RecognisedDisk* disk, const std::uint8_t* labelBytes)
{
    if (disk != nullptr) {
        report.line("disk %s", disk->reportName);
    } else if (std::all_of(labelBytes, labelBytes + labelLength, [](std::uint8_t byte) { return byte == 0; })) {
        // What a label read that found nothing leaves.
        report.line("disk none, label %d zero bytes", labelLength);
    } else {
        report.add("disk none, label ").addQuoted(labelBytes, labelLength).end();
    }
}

// `stopRegion`: where the image's plan ended short, or nullptr. Returns
// what kestrel-extract does with the image; passOver for one it does not
// visit.
ImageAction printExtractorAction(ReportPrinter& report, int image, DiskKind kind, const MusRegion* stopRegion,
                                 ExtractorState& state)
{
    report.add("kestrel-extract would ");
    if (state.stopImage >= 0) {
        report.line("not visit it: the run stops at image %d", state.stopImage);
        return ImageAction::passOver;
    }
    ImageAction action = state.rules.decide(kind);
    if (action == ImageAction::extract) {
        action = state.rules.planRan(kind, stopRegion == nullptr);
    }
    if (action == ImageAction::passOver) {
        report.line("pass over it");
    } else if (action == ImageAction::announceOnly) {
        report.line("announce it only: a data or user disk was extracted before");
    } else if (action == ImageAction::stopRun && stopRegion != nullptr) {
        report.line("stop the run here with status 1: the %s read yields no bytes", stopRegion->label);
        state.stopImage = image;
    } else {
        report.line("extract it");
    }
    return action;
}

void printVerdict(ReportPrinter& report, const ImageCheck& imageCheck)
{
    const std::size_t flagged = imageCheck.sectors.size();
    if (flagged == 0) {
        report.line("check: clean, no flagged sector in what the plan reads");
        return;
    }
    report.add("check: %zu flagged sector%s, touching ", flagged, flagged == 1 ? "" : "s");
    if (imageCheck.files.empty()) {
        report.add("no file");
    }
    for (std::size_t i = 0; i < imageCheck.files.size(); ++i) {
        report.add("%s%s", i == 0 ? "" : ", ", imageCheck.files[i].c_str());
    }
    report.end();
}

void printSectorIds(ReportPrinter& report, D88Reader& reader)
{
    const int tableLength = trackTableLength(reader);
    for (int track = 0; track < tableLength; ++track) {
        const std::span<const D88SectorRecord> records = trackRecords(reader, track);
        if (records.empty()) {
            continue;
        }
        report.add("track %d sectors:", track);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const D88SectorRecord& record = records[i];
            report.add("%s C%d H%d R%d N%d", i == 0 ? "" : ",", record.c, record.h, record.r, record.n);
            if (sectorFlagged(record)) {
                report.add(" (%s)", flagWords(record).c_str());
            }
        }
        report.end();
    }
}

void reportImage(std::FILE* out, ExtractionRun& run, int image, bool listSectors, ExtractorState& state)
{
    ReportPrinter report{out, image};
    D88Reader& reader = run.reader;
    reader.selectImage(image);
    reader.setSectorRange(firstSectorOfSide, lastSectorOfSide);
    printHeaderFacts(report, reader, image);

    ImageCheck imageCheck;
    const PlanRead label = readAndCheck(run, labelSector, labelSectorLength);
    printRead(report, reader, image, "label sector", label, imageCheck);
    const RecognisedDisk* disk = recogniseDisk(run.workBuffer.data());
    printDisk(report, disk, run.workBuffer.data());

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
        const std::vector<PlanRead> reads = printPlanReads(report, run, image, disk->plan, imageCheck);
        // The files in the order kestrel-extract writes them, each piece
        // read again just before, as it does.
        FileDescriber describer{report, image, disk->plan, reads, buffer, imageCheck};
        stopRegion = walkPlan(run, disk->plan, describer);
        buffer = describer.buffer();
    }
    const ImageAction action =
        printExtractorAction(report, image, disk != nullptr ? disk->kind : DiskKind::none, stopRegion, state);
    if (visited && action == ImageAction::extract) {
        state.buffer = buffer;
    }
    printVerdict(report, imageCheck);
    state.anyFlagged = state.anyFlagged || !imageCheck.sectors.empty();
    if (listSectors) {
        printSectorIds(report, reader);
    }
}

}  // namespace

ReportSummary reportImages(ExtractionRun& run, bool listSectors, std::FILE* out)
{
    ExtractorState state;
    const int images = run.reader.imageCount();
    std::fprintf(out, "images: %d\n", images);
    for (int image = 0; image < images; ++image) {
        std::fputc('\n', out);
        reportImage(out, run, image, listSectors, state);
        noteOutputFailure(out);
        // What that image's lines say may rest on bytes the file did not give.
        if (noteReadFailure(run)) {
            return ReportSummary{state.anyFlagged};
        }
    }
    return ReportSummary{state.anyFlagged};
}
