#include "inspect/inspect_report.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "kestrel/disk_labels.h"
#include "kestrel/extraction_run.h"
#include "kestrel/input_check.h"
#include "kestrel/plan_walk.h"
#include "kestrel/recognised_disks.h"
#include "kestrel/run_rules.h"
#include "reader/image_facts.h"
#include "inspect/plan_read_check.h"
#include "inspect/report_printer.h"
#include "platform/standard_output.h"

namespace {

// A track's walk ends after at most 65,535 records (its sector count is a
// 16-bit field), 4 ID bytes each.
constexpr std::size_t largestTrackRecords = 65535;
std::array<std::uint8_t, 4 * largestTrackRecords> sectorIds;

void printHeaderFacts(ReportPrinter& report, D88Reader& reader, int image)
{
    report.add("offset ").addNumberAndHex(reader.imageOffset(image)).end();
    const char* name = reader.diskName();
    report.add("name ").addQuoted(reinterpret_cast<const std::uint8_t*>(name), static_cast<int>(std::strlen(name))).end();
    report.line("media type 0x%02X (%s)", static_cast<unsigned>(reader.mediaType()), mediaTypeName(reader.mediaType()));
    report.add("disk size ").addNumberAndHex(reader.diskSizeField()).end();

    const int tableLength = trackTableLength(reader);
    int present = 0;
    for (int track = 0; track < tableLength; ++track) {
        present += trackPresent(reader, track) ? 1 : 0;
    }
    report.line("tracks present %d (track table of %d entries)", present, tableLength);
}

void printReadCheck(ReportPrinter& report, const char* what, const PlanReadCheck& check)
{
    report.add("read %s: %d of %d bytes", what, check.bytesRead, check.bytesWanted);
    if (check.bytesRead < check.bytesWanted) {
        const SectorAddress& at = check.stopSector;
        report.add("; first %s sector: track %d C%d H%d R%d N%d", check.stopSectorListed ? "short" : "missing",
                   at.track, at.c, at.h, at.r, at.n);
        if (check.stopSectorListed) {
            report.add(" (%d of %d bytes)", check.stopSectorHeld, check.stopSectorWanted);
        }
    }
    report.end();
}

void printPlanReads(ReportPrinter& report, ExtractionRun& run, const ExtractionPlan& plan)
{
    for (const FileCut& cut : plan.cuts) {
        printReadCheck(report, cut.name, checkPlanRead(run, cut.start, cut.skip + cut.size));
    }
    for (const MusRegion& region : plan.musRegions) {
        printReadCheck(report, region.label, checkPlanRead(run, region.start, region.length));
    }
}

// The inspector's side of a plan walk: a line for each file kestrel-extract
// would write, or would not.
class FileDescriber final : public PlanSink {
public:
    explicit FileDescriber(ReportPrinter& report) : report_(report) {}

    void cutRead(const FileCut& cut) override
    {
        report_.line("file %s: offset %d, size %d, in the %s read", cut.name, cut.skip, cut.size, cut.name);
    }
    void cutUnread(const FileCut& cut) override
    {
        report_.line("file %s: not written, its read yields no bytes", cut.name);
    }
    void musFile(const MusRegion& region, const char* name, const MusDirectoryEntry& entry) override
    {
        // Bytes past the region are whatever earlier reads left in the buffer.
        const bool pastRegion = std::int64_t{entry.offset} + entry.size > region.length;
        report_.line("file %s: offset %d, size %d, %s the %s", name, entry.offset, entry.size,
                     pastRegion ? "reaches past" : "in", region.label);
    }
    void regionUnread(const MusRegion& region) override
    {
        report_.line("files of the %s: not written, its read yields no bytes", region.label);
    }

private:
    ReportPrinter& report_;
};

void printDisk(ReportPrinter& report, const RecognisedDisk* disk, const std::uint8_t* labelBytes)
{
    if (disk != nullptr) {
        report.line("disk %s", disk->reportName);
    } else {
        report.add("disk none, label ").addQuoted(labelBytes, labelLength).end();
    }
}

// What a run of kestrel-extract carries from one image to the next.
struct ExtractorState {
    RunRules rules;
    int stopImage = -1;  // the image the run stops at; -1: none yet
};

// `stopRegion`: where the image's plan ended short, or nullptr.
void printExtractorAction(ReportPrinter& report, int image, DiskKind kind, const MusRegion* stopRegion,
                          ExtractorState& state)
{
    report.add("kestrel-extract would ");
    if (state.stopImage >= 0) {
        report.line("not visit it: the run stops at image %d", state.stopImage);
        return;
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
}

void printSectorIds(ReportPrinter& report, D88Reader& reader)
{
    const int tableLength = trackTableLength(reader);
    for (int track = 0; track < tableLength; ++track) {
        const int listed = reader.listSectorIds(track, sectorIds.data(), static_cast<int>(sectorIds.size()));
        if (listed == 0) {
            continue;
        }
        report.add("track %d sectors:", track);
        for (int i = 0; i + 4 <= listed; i += 4) {
            report.add("%s C%d H%d R%d N%d", i == 0 ? "" : ",", sectorIds[i], sectorIds[i + 1], sectorIds[i + 2],
                       sectorIds[i + 3]);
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

    printReadCheck(report, "label sector", checkPlanRead(run, labelSector, labelSectorLength));
    const RecognisedDisk* disk = recogniseDisk(run.workBuffer.data());
    printDisk(report, disk, run.workBuffer.data());

    const MusRegion* stopRegion = nullptr;
    if (disk != nullptr) {
        printPlanReads(report, run, disk->plan);
        // The files in the order kestrel-extract writes them, each piece
        // read again just before, as it does.
        FileDescriber describer{report};
        stopRegion = walkPlan(run, disk->plan, describer);
    }
    printExtractorAction(report, image, disk != nullptr ? disk->kind : DiskKind::none, stopRegion, state);
    if (listSectors) {
        printSectorIds(report, reader);
    }
}

}  // namespace

bool reportImages(ExtractionRun& run, bool listSectors, std::FILE* out)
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
            return false;
        }
    }
    return true;
}
