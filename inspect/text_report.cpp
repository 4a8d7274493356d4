/*
 * Writes what was found out about disk images as lines of text to a stdio stream. For each file
 * the calls go fileStart, image for each image, then fileEnd; fileStart sets the image count that
 * fileEnd reads and empties the sector listing that image adds to. image passes one ReportPrinter
 * through the print helpers, whose order is the order of the lines. The helpers only format what
 * the report already holds; the reader is used just for the sector listing.
 */
#include "inspect/text_report.h"

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "reader/image_facts.h"
#include "kestrel/message_output.h"
#include "kestrel/quoted_name.h"
#include "inspect/header_facts.h"
#include "inspect/report_printer.h"
#include "kestrel/sector_flags.h"
#include "kestrel/sector_names.h"
#include "inspect/sector_lines.h"
#include "inspect/sector_listing.h"
#include "platform/shift_jis.h"
#include "platform/standard_output.h"

namespace {

// The name in UTF-8, when it is not plain ASCII, is valid Shift_JIS and
// holds no control character that could act on a terminal.
std::optional<std::string> decodedName(const std::string& name)
{
    // The cast matters where char is signed: there a byte of 0x80 or more is negative and would
    // pass as plain. An empty name counts as plain as well.
    const auto plain = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (std::all_of(name.begin(), name.end(), plain)) {
        return std::nullopt;
    }
    std::optional<std::string> text =
        platform::decodeShiftJis(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
    if (!text) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < text->size(); ++i) {
        const auto byte = static_cast<unsigned char>((*text)[i]);
        // C0 controls and DEL, and C1 controls (U+0080 ... U+009F: C2 80 ... C2 9F).
        const bool c1 = byte == 0xC2 && i + 1 < text->size() && static_cast<unsigned char>((*text)[i + 1]) < 0xA0;
        // Bytes can be tested singly, because in UTF-8 those of a longer character are all 0x80 or
        // above. After C2 comes a byte from 80 to BF, so below A0 is enough to pick out C1.
        if (byte < 0x20 || byte == 0x7F || c1) {
            return std::nullopt;
        }
    }
    return text;
}

void printHeader(ReportPrinter& line, const ImageReport& report, bool decodedNames)
{
    line.add("offset ").addNumberAndHex(static_cast<int>(report.offset)).end();
    // The name line stays open until end() below, so that the decoded text can follow the quoted
    // bytes.
    line.add("name ").addQuoted(reinterpret_cast<const std::uint8_t*>(report.name.data()),
                                static_cast<int>(report.name.size()));
    if (decodedNames) {
        if (const std::optional<std::string> text = decodedName(report.name)) {
            // A zero byte would cut the text short at %s, but decodedName turns such a name down
            // with the other controls.
            line.add(" (%s)", text->c_str());
        }
    }
    line.end();
    line.line("media type 0x%02X (%s)", static_cast<unsigned>(report.mediaType), mediaTypeName(report.mediaType));
    line.line("write protection 0x%02X (%s)", static_cast<unsigned>(report.writeProtection),
              writeProtectionWords(report.writeProtection));
    line.add("disk size ").addNumberAndHex(report.diskSize).end();
    line.line("tracks present %d (track table of %d entries)", report.tracksPresent, report.trackTableLength);
}

void printChecksums(ReportPrinter& line, const ImageChecksums& sums)
{
    switch (sums.scope) {
    case ImageChecksums::Scope::image:
        line.line("crc32 %s, sha1 %s", sums.sums.crc32.c_str(), sums.sums.sha1.c_str());
        break;
    case ImageChecksums::Scope::toFileEnd:
        // These sums cover another span than the disk size states, so the line gives the number of
        // bytes they were taken over.
        line.line("no checksum of its own: its disk size runs past the end of the file; crc32 %s, sha1 %s of the "
                  "%" PRId64 " bytes from its offset to the end of the file",
                  sums.sums.crc32.c_str(), sums.sums.sha1.c_str(), sums.bytes);
        break;
    case ImageChecksums::Scope::none:
        line.line("no checksum: its disk size is smaller than a header");
        break;
    }
}

// Writes one line for the read as a whole, then one for each flagged sector it met, also when the
// read was complete. The stop fields of the check are used only when fewer bytes came than were
// wanted.
void printRead(ReportPrinter& line, int image, const ReadReport& read)
{
    const PlanReadCheck& check = read.check;
    line.add("read %s: %d of %d bytes", read.what.c_str(), check.bytesRead, check.bytesWanted);
    if (check.bytesRead < check.bytesWanted) {
        const SectorAddress& at = check.stopSector;
        // A listed stop sector is there but holds too few bytes, hence "short"; one that is not
        // listed is "missing".
        line.add("; first %s sector: %s", check.stopSectorListed ? "short" : "missing", sectorName(at).c_str());
        if (check.stopSectorListed) {
            line.add(" (%d of %d bytes)", check.stopSectorHeld, check.stopSectorWanted);
        } else if (read.otherSizeCode >= 0) {
            // Said of a missing sector only, and only when otherSizeCode is not negative: the same
            // C, H and R are on the track under another N.
            line.add("; track %d holds C%d H%d R%d with N%d", at.track, at.c, at.h, at.r, read.otherSizeCode);
            const int size = sectorSizeOf(read.otherSizeCode);
            // Not every size code stands for a size, and a result of zero or less is put into
            // words instead of a number.
            if (size > 0) {
                line.add(" (%d-byte sectors)", size);
            } else {
                line.add(" (no sector size)");
            }
        }
    }
    line.end();
    for (const FlaggedSector& flagged : read.flagged) {
        line.line("read %s: flagged sector %s", read.what.c_str(), flaggedSectorText(flagged, image).c_str());
    }
}

// Without a recognised disk the label itself is shown: quoted, or, when its bytes are all zero, as
// "disk none, label 43 zero bytes".
void printDisk(ReportPrinter& line, const ImageReport& report)
{
    const std::uint8_t* labelBytes = report.labelBytes.data();
    if (report.disk != nullptr) {
        line.line("disk %s", report.disk->reportName);
    } else if (std::all_of(labelBytes, labelBytes + labelLength, [](std::uint8_t byte) { return byte == 0; })) {
        // What a label read that found nothing leaves.
        line.line("disk none, label %d zero bytes", labelLength);
    } else {
        line.add("disk none, label ").addQuoted(labelBytes, labelLength).end();
    }
}

// A file that was not written gets a single line, which names the region's read if fromRegion is
// set and the file otherwise. A written one gets its place, its checksums and, if there are any,
// the flagged sectors its bytes come from.
void printFile(ReportPrinter& line, int image, const FileReport& file)
{
    if (!file.written) {
        if (file.fromRegion) {
            line.line("files of the %s: not written, its read yields no bytes", file.read.c_str());
        } else {
            line.line("file %s: not written, its read yields no bytes", file.name.c_str());
        }
        return;
    }
    if (file.fromRegion) {
        // pastRegion counts only for a file from a region; the other form always says "in".
        line.line("file %s: offset %d, size %d, %s the %s", file.name.c_str(), file.offset, file.size,
                  file.pastRegion ? "reaches past" : "in", file.read.c_str());
    } else {
        line.line("file %s: offset %d, size %d, in the %s read", file.name.c_str(), file.offset, file.size,
                  file.read.c_str());
    }
    line.line("file %s: crc32 %s, sha1 %s", file.name.c_str(), file.checksums.crc32.c_str(),
              file.checksums.sha1.c_str());
    if (!file.flagged.empty()) {
        line.add("file %s: bytes from ", file.name.c_str());
        for (std::size_t i = 0; i < file.flagged.size(); ++i) {
            line.add("%s%s", i == 0 ? "" : "; ", flaggedSectorText(file.flagged[i], image).c_str());
        }
        line.end();
    }
}

// The order of the tests matters: an image the run does not reach is reported as such before its
// action is looked at. The last branch takes in whatever action is not named above it, so a new
// ImageAction would read "extract it" until it has a branch of its own.
void printExtractorAction(ReportPrinter& line, const ImageReport& report)
{
    // Leaves the line open; whichever branch follows completes it.
    line.add("kestrel-extract would ");
    if (!report.visited) {
        line.line("not visit it: the run stops at image %d", report.stopImage);
    } else if (report.action == ImageAction::passOver) {
        line.line("pass over it");
    } else if (report.action == ImageAction::announceOnly) {
        line.line("announce it only: a data or user disk was extracted before");
    } else if (report.action == ImageAction::stopRun) {
        line.line("stop the run here with status 1: the %s read yields no bytes", report.stopRegion.c_str());
    } else {
        line.line("extract it");
    }
}

void printVerdict(ReportPrinter& line, const ImageReport& report)
{
    // The same flag decides in image() whether the reads are printed, so a verdict on sectors
    // appears only below the reads it rests on.
    if (!report.readsReported) {
        line.line("check: not a D88 image");
        return;
    }
    const ImageCheck& check = report.check;
    const std::size_t flagged = check.sectors.size();
    if (flagged == 0) {
        line.line("check: clean, no flagged sector in what the plan reads");
        return;
    }
    // Two flagged sectors and the files A and B give "check: 2 flagged sectors, touching A, B".
    // Sectors can be flagged without touching a file, and the line then ends in "no file".
    line.add("check: %zu flagged sector%s, touching ", flagged, flagged == 1 ? "" : "s");
    if (check.files.empty()) {
        line.add("no file");
    }
    for (std::size_t i = 0; i < check.files.size(); ++i) {
        line.add("%s%s", i == 0 ? "" : ", ", check.files[i].c_str());
    }
    line.end();
}

}  // namespace

void TextReport::fileFailed(const std::string& /*path*/, const std::string& /*reason*/)
{
    // Said on the standard error, where every failure goes.
}

void TextReport::fileStart(const std::string& path, std::int64_t size, int images)
{
    // The blank line goes between files, so the first has none before it.
    if (!firstFile_) {
        std::fputc('\n', out_);
    }
    firstFile_ = false;
    // Kept for fileEnd, which is not given the count.
    images_ = images;
    // Records are named by the listings of the same file only.
    sectors_ = SectorListing{};
    // The lines that name the file go to a Windows console as text.
    printMessage(out_, "file: %s\n", QuotedName{path.c_str()}.text());
    std::fprintf(out_, "size: %" PRId64 " bytes\n", size);
    std::fprintf(out_, "images: %d\n", images);
}

void TextReport::image(const ImageReport& report, D88Reader& reader, bool listSectors)
{
    std::fputc('\n', out_);
    // The printer gets the image's index for the "image N: " at the start of its lines.
    ReportPrinter line{out_, report.index};
    printHeader(line, report, decodedNames_);
    printChecksums(line, report.checksums);
    if (!report.judgement.d88) {
        line.line("not a D88 image: %s", report.judgement.notD88Reason.c_str());
    }
    // Findings are printed for an image that is not D88 too, after the reason.
    for (const HeaderFinding& finding : report.judgement.findings) {
        line.line("%s", finding.text.c_str());
    }
    if (report.readsReported) {
        // The label read comes before the disk line, which is drawn from the bytes that read left.
        printRead(line, report.index, report.label);
        printDisk(line, report);
        for (const ReadReport& read : report.reads) {
            printRead(line, report.index, read);
        }
        for (const FileReport& file : report.files) {
            printFile(line, report.index, file);
        }
    }
    // This and the verdict are printed for each image, whether or not its reads were reported.
    printExtractorAction(line, report);
    printVerdict(line, report);
    if (listSectors) {
        SectorLines lines{line};
        // sectors_ outlives this call, so the listing of a later image can refer to records listed
        // for an earlier one of the same file.
        sectors_.listImage(reader, report.index, lines);
    }
    noteOutputFailure(out_);
}

void TextReport::fileEnd(const std::string& path, const FileEnd& end)
{
    // A D88 file without findings gets no closing lines, not even the blank one.
    if (end.findings.empty() && end.d88) {
        return;
    }
    // Sets the closing lines apart from those of the last image; without images they follow the
    // file's opening lines directly.
    if (images_ > 0) {
        std::fputc('\n', out_);
    }
    const QuotedName name{path.c_str()};
    for (const HeaderFinding& finding : end.findings) {
        printMessage(out_, "%s: %s\n", name.text(), finding.text.c_str());
    }
    if (!end.d88) {
        printMessage(out_, "%s: not a D88 file: %s\n", name.text(), end.notD88Reason.c_str());
    }
    noteOutputFailure(out_);
}

void TextReport::fileOutOfMemory(const std::string& /*path*/) noexcept
{
    // Said on the standard error; the report of the file stops where it stands.
}

// Nothing is held back for the end: the calls above write their lines as they come, and the text
// has no closing part.
void TextReport::finish(int /*status*/) noexcept
{
}

void TextReport::endWithoutMemory() noexcept
{
}
