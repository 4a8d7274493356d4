#include "inspect/inspect_report.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kestrel/disk_labels.h"
#include "kestrel/extraction_run.h"
#include "kestrel/input_check.h"
#include "kestrel/plan_walk.h"
#include "kestrel/recognised_disks.h"
#include "kestrel/run_rules.h"
#include "reader/image_facts.h"
#include "inspect/flagged_bytes.h"
#include "inspect/plan_read_check.h"
#include "inspect/report_printer.h"
#include "inspect/sector_flags.h"
#include "inspect/sectors_of_read.h"
#include "inspect/track_records.h"
#include "platform/standard_output.h"

namespace {

// What the check of one image finds: the flagged sectors its reads ask
// for or its files take bytes from, each once, and those files.
struct ImageCheck {
    std::vector<FlaggedSector> sectors;
    std::vector<std::string> files;

    void addSector(const FlaggedSector& sector)
    {
        const bool seen = std::any_of(sectors.begin(), sectors.end(),
                                      [&](const FlaggedSector& known) { return sameSector(known, sector); });
        if (!seen) {
            sectors.push_back(sector);
        }
    }
};

// One read of a plan: what it yields, and the sectors it asks for.
struct PlanRead {
    PlanReadCheck check;
    std::vector<SectorRead> sectors;
};

PlanRead readAndCheck(ExtractionRun& run, const SectorAddress& start, int length)
{
    const PlanReadCheck check = checkPlanRead(run, start, length);
    return PlanRead{check, sectorsOfRead(run.reader, start, length, check.bytesRead)};
}

// "track 13 C6 H1 R3 N3, data CRC error", with "image N " first when the
// sector is on another image than the one reported.
std::string flaggedSectorText(const FlaggedSector& sector, int image)
{
    std::string text = sector.image == image ? "" : "image " + std::to_string(sector.image) + " ";
    return text + sectorName(sector.at) + ", " + flagWords(sector.record);
}

void printHeaderFacts(ReportPrinter& report, D88Reader& reader, int image)
{
    report.add("offset ").addNumberAndHex(reader.imageOffset(image)).end();
    const char* name = reader.diskName();
    report.add("name ").addQuoted(reinterpret_cast<const std::uint8_t*>(name), static_cast<int>(std::strlen(name))).end();
    report.line("media type 0x%02X (%s)", static_cast<unsigned>(reader.mediaType()), mediaTypeName(reader.mediaType()));
    report.line("write protection 0x%02X (%s)", static_cast<unsigned>(reader.writeProtection()),
                writeProtectionWords(reader.writeProtection()));
    report.add("disk size ").addNumberAndHex(reader.diskSizeField()).end();

    const int tableLength = trackTableLength(reader);
    int present = 0;
    for (int track = 0; track < tableLength; ++track) {
        present += trackPresent(reader, track) ? 1 : 0;
    }
    report.line("tracks present %d (track table of %d entries)", present, tableLength);
}

void printReadCheck(ReportPrinter& report, D88Reader& reader, const char* what, const PlanReadCheck& check)
{
    report.add("read %s: %d of %d bytes", what, check.bytesRead, check.bytesWanted);
    if (check.bytesRead < check.bytesWanted) {
        const SectorAddress& at = check.stopSector;
        report.add("; first %s sector: track %d C%d H%d R%d N%d", check.stopSectorListed ? "short" : "missing",
                   at.track, at.c, at.h, at.r, at.n);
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

    void cutRead(const FileCut& cut) override
    {
        readCut(cut);
        report_.line("file %s: offset %d, size %d, in the %s read", cut.name, cut.skip, cut.size, cut.name);
        printFlaggedBytes(cut.name, cut.skip, cut.size);
    }
    void cutUnread(const FileCut& cut) override
    {
        readCut(cut);
        report_.line("file %s: not written, its read yields no bytes", cut.name);
    }
    void musFile(const MusRegion& region, const char* name, const MusDirectoryEntry& entry) override
    {
        readRegion(region);
        // Bytes past the region are whatever earlier reads left in the buffer.
        const bool pastRegion = std::int64_t{entry.offset} + entry.size > region.length;
        report_.line("file %s: offset %d, size %d, %s the %s", name, entry.offset, entry.size,
                     pastRegion ? "reaches past" : "in", region.label);
        printFlaggedBytes(name, entry.offset, entry.size);
    }
    void regionUnread(const MusRegion& region) override
    {
        readRegion(region);
        report_.line("files of the %s: not written, its read yields no bytes", region.label);
    }

    // The work buffer once the walk is over.
    const FlaggedBytes& buffer() const { return buffer_; }

private:
    // The walk hands on the plan's own entries, so their place in the plan
    // is their place in `reads_`.
    void readCut(const FileCut& cut)
    {
        apply(static_cast<std::size_t>(&cut - plan_.cuts.data()), cut.skip + cut.size);
    }
    // Once for each region, at its first call.
    void readRegion(const MusRegion& region)
    {
        if (&region == lastRegion_) {
            return;
        }
        lastRegion_ = &region;
        apply(plan_.cuts.size() + static_cast<std::size_t>(&region - plan_.musRegions.data()), region.length);
    }
    void apply(std::size_t read, int length)
    {
        if (read < reads_.size()) {
            buffer_.read(image_, length, reads_[read].sectors);
        }
    }
    void printFlaggedBytes(const char* name, std::int64_t offset, std::int64_t size)
    {
        const std::vector<FlaggedSector> sources = buffer_.sectorsUnder(offset, size);
        if (sources.empty()) {
            return;
        }
        report_.add("file %s: bytes from ", name);
        for (std::size_t i = 0; i < sources.size(); ++i) {
            report_.add("%s%s", i == 0 ? "" : "; ", flaggedSectorText(sources[i], image_).c_str());
            imageCheck_.addSector(sources[i]);
        }
        report_.end();
        imageCheck_.files.emplace_back(name);
    }

    ReportPrinter& report_;
    int image_;
    const ExtractionPlan& plan_;
    const std::vector<PlanRead>& reads_;
    FlaggedBytes buffer_;
    ImageCheck& imageCheck_;
    const MusRegion* lastRegion_ = nullptr;
};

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

// What a run of kestrel-extract carries from one image to the next.
struct ExtractorState {
    RunRules rules;
    int stopImage = -1;  // the image the run stops at; -1: none yet
    // The work buffer after the reads of the images visited so far.
    FlaggedBytes buffer;
    bool anyFlagged = false;
};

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
