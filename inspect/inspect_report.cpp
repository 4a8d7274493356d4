#include "inspect/inspect_report.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "kestrel/disk_labels.h"
#include "kestrel/extraction_plans.h"
#include "extract/file_output.h"
#include "reader/image_facts.h"
#include "inspect/plan_read_check.h"
#include "inspect/quoted_bytes.h"

namespace {

// What a run of kestrel-extract carries from one image to the next.
struct ExtractorState {
    bool dataDiskDone = false;
    int stopImage = -1;  // the image the run stops at; -1: none yet
};

// Where a plan ends on a disk: at its end, or at a region that yields no
// bytes, which stops a run of kestrel-extract.
struct PlanOutcome {
    bool completes;
    const char* stopRegion;
};

// A track's walk ends after at most 65,535 records (its sector count is a
// 16-bit field), 4 ID bytes each.
constexpr std::size_t largestTrackRecords = 65535;
std::array<std::uint8_t, 4 * largestTrackRecords> sectorIds;

void printNumberAndHex(std::FILE* out, int value)
{
    std::fprintf(out, "%d (0x%08X)", value, static_cast<unsigned>(static_cast<std::uint32_t>(value)));
}

void printHeaderFacts(std::FILE* out, D88Reader& reader, int image)
{
    std::fprintf(out, "image %d: offset ", image);
    printNumberAndHex(out, reader.imageOffset(image));
    std::fprintf(out, "\nimage %d: name ", image);
    const char* name = reader.diskName();
    printQuotedBytes(out, reinterpret_cast<const std::uint8_t*>(name), static_cast<int>(std::strlen(name)));
    std::fprintf(out, "\nimage %d: media type 0x%02X (%s)\n", image, static_cast<unsigned>(reader.mediaType()),
                 mediaTypeName(reader.mediaType()));
    std::fprintf(out, "image %d: disk size ", image);
    printNumberAndHex(out, reader.diskSizeField());

    const int tableLength = trackTableLength(reader);
    int present = 0;
    for (int track = 0; track < tableLength; ++track) {
        present += trackPresent(reader, track) ? 1 : 0;
    }
    std::fprintf(out, "\nimage %d: tracks present %d (track table of %d entries)\n", image, present, tableLength);
}

void printReadCheck(std::FILE* out, int image, const char* what, const PlanReadCheck& check)
{
    std::fprintf(out, "image %d: read %s: %d of %d bytes", image, what, check.bytesRead, check.bytesWanted);
    if (check.bytesRead < check.bytesWanted) {
        const SectorAddress& at = check.stopSector;
        std::fprintf(out, "; first %s sector: track %d C%d H%d R%d N%d", check.stopSectorListed ? "short" : "missing",
                     at.track, at.c, at.h, at.r, at.n);
        if (check.stopSectorListed) {
            std::fprintf(out, " (%d of %d bytes)", check.stopSectorHeld, check.stopSectorWanted);
        }
    }
    std::fputc('\n', out);
}

void printPlanReads(std::FILE* out, int image, ExtractionRun& run, const ExtractionPlan& plan)
{
    for (const FileCut& cut : plan.cuts) {
        printReadCheck(out, image, cut.name, checkPlanRead(run, cut.start, cut.skip + cut.size));
    }
    for (const MusRegion& region : plan.musRegions) {
        printReadCheck(out, image, region.label, checkPlanRead(run, region.start, region.length));
    }
}

// Lists the files in the order kestrel-extract writes them, reading each
// piece again just before, as it does.
PlanOutcome printPlanFiles(std::FILE* out, int image, ExtractionRun& run, const ExtractionPlan& plan)
{
    for (const FileCut& cut : plan.cuts) {
        if (readIntoWorkBuffer(run, cut.start, cut.skip + cut.size) == 0) {
            std::fprintf(out, "image %d: file %s: not written, its read yields no bytes\n", image, cut.name);
        } else {
            std::fprintf(out, "image %d: file %s: offset %d, size %d, in the %s read\n", image, cut.name, cut.skip,
                         cut.size, cut.name);
        }
    }
    for (const MusRegion& region : plan.musRegions) {
        if (readIntoWorkBuffer(run, region.start, region.length) == 0) {
            std::fprintf(out, "image %d: files of the %s: not written, its read yields no bytes\n", image,
                         region.label);
            return PlanOutcome{false, region.label};
        }
        for (int k = 0; k < region.entryCount; ++k) {
            const MusDirectoryEntry entry = readMusDirectoryEntry(run.workBuffer.data(), k);
            char name[musFileNameSize];
            formatMusFileName(region.nameFormat, region.firstNumber + k, name);
            // Bytes past the region are whatever earlier reads left in the buffer.
            const bool pastRegion = std::int64_t{entry.offset} + entry.size > region.length;
            std::fprintf(out, "image %d: file %s: offset %d, size %d, %s the %s\n", image, name, entry.offset,
                         entry.size, pastRegion ? "reaches past" : "in", region.label);
        }
    }
    return PlanOutcome{true, nullptr};
}

void printDiskKind(std::FILE* out, int image, DiskKind kind, const std::uint8_t* labelBytes)
{
    switch (kind) {
    case DiskKind::master:
        std::fprintf(out, "image %d: disk master\n", image);
        return;
    case DiskKind::data:
        std::fprintf(out, "image %d: disk data\n", image);
        return;
    case DiskKind::user:
        std::fprintf(out, "image %d: disk user\n", image);
        return;
    case DiskKind::none:
        std::fprintf(out, "image %d: disk none, label ", image);
        printQuotedBytes(out, labelBytes, labelLength);
        std::fputc('\n', out);
        return;
    }
}

// Follows kestrel-extract's walk: every master disk is extracted, a data or
// user disk only when none was before, and a plan region that yields no
// bytes ends the run with status 1.
void printExtractorAction(std::FILE* out, int image, DiskKind kind, const PlanOutcome& plan, ExtractorState& state)
{
    std::fprintf(out, "image %d: kestrel-extract would ", image);
    if (state.stopImage >= 0) {
        std::fprintf(out, "not visit it: the run stops at image %d\n", state.stopImage);
    } else if (kind == DiskKind::none) {
        std::fputs("pass over it\n", out);
    } else if (kind != DiskKind::master && state.dataDiskDone) {
        std::fputs("announce it only: a data or user disk was extracted before\n", out);
    } else if (!plan.completes) {
        std::fprintf(out, "stop the run here with status 1: the %s read yields no bytes\n", plan.stopRegion);
        state.stopImage = image;
    } else {
        std::fputs("extract it\n", out);
        state.dataDiskDone = state.dataDiskDone || kind != DiskKind::master;
    }
}

void printSectorIds(std::FILE* out, D88Reader& reader, int image)
{
    const int tableLength = trackTableLength(reader);
    for (int track = 0; track < tableLength; ++track) {
        const int listed = reader.listSectorIds(track, sectorIds.data(), static_cast<int>(sectorIds.size()));
        if (listed == 0) {
            continue;
        }
        std::fprintf(out, "image %d: track %d sectors:", image, track);
        for (int i = 0; i + 4 <= listed; i += 4) {
            std::fprintf(out, "%s C%d H%d R%d N%d", i == 0 ? "" : ",", sectorIds[i], sectorIds[i + 1],
                         sectorIds[i + 2], sectorIds[i + 3]);
        }
        std::fputc('\n', out);
    }
}

void reportImage(std::FILE* out, ExtractionRun& run, int image, bool listSectors, ExtractorState& state)
{
    D88Reader& reader = run.reader;
    reader.selectImage(image);
    reader.setSectorRange(firstSectorOfSide, lastSectorOfSide);
    printHeaderFacts(out, reader, image);

    printReadCheck(out, image, "label sector", checkPlanRead(run, labelSector, labelSectorLength));
    const DiskKind kind = recogniseDisk(run.workBuffer.data());
    printDiskKind(out, image, kind, run.workBuffer.data());

    PlanOutcome outcome{true, nullptr};
    if (kind != DiskKind::none) {
        const ExtractionPlan& plan = kind == DiskKind::master ? masterPlan : dataPlan;
        printPlanReads(out, image, run, plan);
        outcome = printPlanFiles(out, image, run, plan);
    }
    printExtractorAction(out, image, kind, outcome, state);
    if (listSectors) {
        printSectorIds(out, reader, image);
    }
}

}  // namespace

void reportImages(D88Reader& reader, WorkBuffer& workBuffer, bool listSectors, std::FILE* out)
{
    ExtractionRun run{reader, workBuffer};
    ExtractorState state;
    const int images = reader.imageCount();
    std::fprintf(out, "images: %d\n", images);
    for (int image = 0; image < images; ++image) {
        std::fputc('\n', out);
        reportImage(out, run, image, listSectors, state);
    }
}
