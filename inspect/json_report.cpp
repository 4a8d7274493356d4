/*
 * Builds each piece of the report as a JSON value in memory and streams it through one JsonWriter,
 * so the whole document is never held at once. The constructor leaves the files array open; each
 * file is then either a single fileFailed, or fileStart, its images and fileEnd, and finish closes
 * the document. The depths noted on the way, with fileOpen_, let the out-of-memory paths end a
 * document that stopped partway.
 */
#include "inspect/json_report.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <span>
#include <vector>

#include "reader/image_facts.h"
#include "inspect/header_facts.h"
#include "kestrel/exit_status.h"
#include "kestrel/sector_flags.h"
#include "inspect/json_sectors.h"
#include "platform/shift_jis.h"
#include "platform/standard_output.h"

namespace {

using Json = nlohmann::ordered_json;

std::string hexOf(std::span<const std::uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

Json sectorJson(const SectorAddress& at)
{
    return Json{{"track", at.track}, {"c", at.c}, {"h", at.h}, {"r", at.r}, {"n", at.n}};
}

Json flaggedJson(const std::vector<FlaggedSector>& sectors)
{
    // Begun as an array because a default Json is null: with no flagged sectors the key still
    // holds [].
    Json out = Json::array();
    for (const FlaggedSector& sector : sectors) {
        Json one = sectorJson(sector.at);
        one["image"] = sector.image;
        one["status"] = sector.record.status;
        one["deleted"] = sector.record.deleted;
        one["density"] = sector.record.density;
        one["data_size"] = sector.record.dataSize;
        one["flags"] = flagWords(sector.record);
        out.push_back(std::move(one));
    }
    return out;
}

// A read that fell short gets a "stop" object, a whole one null: 512 bytes of 1024 wanted gives
// the object, 1024 of 1024 null. Inside it, the stop sector's held and wanted counts are there for
// kind "short" alone.
Json readJson(const ReadReport& read)
{
    const PlanReadCheck& check = read.check;
    Json out{{"what", read.what}, {"bytes_read", check.bytesRead}, {"bytes_wanted", check.bytesWanted}};
    if (check.bytesRead < check.bytesWanted) {
        Json stop{{"sector", sectorJson(check.stopSector)}, {"kind", check.stopSectorListed ? "short" : "missing"}};
        if (check.stopSectorListed) {
            stop["bytes_held"] = check.stopSectorHeld;
            stop["bytes_wanted"] = check.stopSectorWanted;
        }
        // A negative code stands for none and gives null; 0 is a code and is written as 0.
        stop["other_size_code"] = read.otherSizeCode >= 0 ? Json(read.otherSizeCode) : Json(nullptr);
        out["stop"] = std::move(stop);
    } else {
        out["stop"] = nullptr;
    }
    out["flagged_sectors"] = flaggedJson(read.flagged);
    return out;
}

// For a file that is not written, the offset, size and checksum keys are left out, not set to
// null, so a consumer has to look at "written" first.
Json fileJson(const FileReport& file)
{
    Json out{{"name", file.name.empty() ? Json(nullptr) : Json(file.name)}, {"region", file.read},
             {"written", file.written}};
    if (file.written) {
        out["offset"] = file.offset;
        out["size"] = file.size;
        out["reaches_past_region"] = file.pastRegion;
        out["crc32"] = file.checksums.crc32;
        out["sha1"] = file.checksums.sha1;
    }
    out["flagged_sectors"] = flaggedJson(file.flagged);
    return out;
}

Json findingsJson(const std::vector<HeaderFinding>& findings)
{
    Json out = Json::array();
    std::transform(findings.begin(), findings.end(), std::back_inserter(out), [](const HeaderFinding& finding) {
        return Json{{"kind", findingKindName(finding.kind)}, {"text", finding.text}, {"tracks", finding.tracks}};
    });
    return out;
}

// The same four keys come out for each scope; without checksums the byte count is 0 and both sums
// are null.
Json checksumsJson(const ImageChecksums& sums)
{
    switch (sums.scope) {
    case ImageChecksums::Scope::image:
        return Json{{"scope", "image"}, {"bytes", sums.bytes}, {"crc32", sums.sums.crc32}, {"sha1", sums.sums.sha1}};
    case ImageChecksums::Scope::toFileEnd:
        return Json{
            {"scope", "to-file-end"}, {"bytes", sums.bytes}, {"crc32", sums.sums.crc32}, {"sha1", sums.sums.sha1}};
    case ImageChecksums::Scope::none:
        break;
    }
    return Json{{"scope", "none"}, {"bytes", 0}, {"crc32", nullptr}, {"sha1", nullptr}};
}

const char* actionName(const ImageReport& report)
{
    if (!report.visited) {
        return "not-visited";
    }
    switch (report.action) {
    case ImageAction::extract:
        return "extract";
    case ImageAction::announceOnly:
        return "announce-only";
    case ImageAction::passOver:
        return "pass-over";
    case ImageAction::stopRun:
        return "stop-run";
    }
    return "pass-over";
}

}  // namespace

// Keys come out in the order they are set here, as Json keeps insertion order. The reads and files
// arrays are filled apart, so both keys are present, holding empty arrays, when no reads were
// reported.
Json imageJson(const ImageReport& report)
{
    Json out{{"index", report.index}, {"offset", report.offset}};
    const std::span<const std::uint8_t> nameBytes{reinterpret_cast<const std::uint8_t*>(report.name.data()),
                                                  report.name.size()};
    const std::optional<std::string> name = platform::decodeShiftJis(nameBytes.data(), nameBytes.size());
    out["name"] = name ? Json(*name) : Json(nullptr);
    out["name_hex"] = hexOf(nameBytes);
    out["media_type"] = report.mediaType;
    out["media_type_name"] = mediaTypeName(report.mediaType);
    out["write_protection"] = report.writeProtection;
    out["write_protection_name"] = writeProtectionWords(report.writeProtection);
    out["disk_size"] = report.diskSize;
    out["tracks_present"] = report.tracksPresent;
    out["track_table_entries"] = report.trackTableLength;
    out["checksums"] = checksumsJson(report.checksums);
    out["d88"] = report.judgement.d88;
    out["not_d88_reason"] = report.judgement.d88 ? Json(nullptr) : Json(report.judgement.notD88Reason);
    out["findings"] = findingsJson(report.judgement.findings);
    Json reads = Json::array();
    Json files = Json::array();
    if (report.readsReported) {
        out["label_read"] = readJson(report.label);
        // "none" means that reads were reported but report.disk is null; a null value, set below,
        // means that no reads were reported.
        out["disk"] = report.disk != nullptr ? report.disk->reportName : "none";
        out["label_hex"] = hexOf(report.labelBytes);
        std::transform(report.reads.begin(), report.reads.end(), std::back_inserter(reads), readJson);
        std::transform(report.files.begin(), report.files.end(), std::back_inserter(files), fileJson);
    } else {
        out["label_read"] = nullptr;
        out["disk"] = nullptr;
        out["label_hex"] = nullptr;
    }
    out["reads"] = std::move(reads);
    out["files"] = std::move(files);
    Json extractor{{"action", actionName(report)}};
    extractor["stop_image"] = report.visited ? Json(nullptr) : Json(report.stopImage);
    extractor["stop_region"] = report.stopRegion.empty() ? Json(nullptr) : Json(report.stopRegion);
    out["extractor"] = std::move(extractor);
    out["flagged_sectors"] = flaggedJson(report.check.sectors);
    out["flagged_files"] = report.check.files;
    // The verdict goes by readsReported, not by the d88 judgement above, and then by check.sectors
    // alone: the flagged files are not consulted.
    if (!report.readsReported) {
        out["verdict"] = "not-d88";
    } else {
        out["verdict"] = report.check.sectors.empty() ? "clean" : "flagged";
    }
    return out;
}

JsonReport::JsonReport(std::FILE* out, const char* version) : out_(out), json_(out)
{
    json_.beginObject();
    json_.key("tool");
    json_.plainString("kestrel-inspect");
    json_.key("version");
    json_.plainString(version);
    json_.key("files");
    json_.beginArray();
    // Taken with the document object and the files array open, so 2: closing down to it leaves the
    // array ready for another file or for finish.
    filesDepth_ = json_.depth();
}

void JsonReport::fileFailed(const std::string& path, const std::string& reason)
{
    json_.value(Json{{"path", path}, {"error", reason}});
    noteOutputFailure(out_);
}

void JsonReport::fileStart(const std::string& path, std::int64_t size, int images)
{
    // Records are named by the listings of the same file only.
    sectors_ = SectorListing{};
    json_.beginObject(Json{{"path", path}, {"size", size}, {"image_count", images}});
    // beginObject makes its text before it writes, so memory running out there leaves nothing
    // written and fileOpen_ false. From here on the object has to be ended, by fileEnd or
    // fileOutOfMemory.
    fileOpen_ = true;
    json_.key("images");
    json_.beginArray();
    imagesDepth_ = json_.depth();
}

void JsonReport::image(const ImageReport& report, D88Reader& reader, bool listSectors)
{
    json_.beginObject(imageJson(report));
    if (listSectors) {
        json_.key("sectors");
        json_.beginArray();
        // pieces lasts for this image, while sectors_ lasts for the file, so a listing can refer
        // back to records of earlier images.
        JsonSectors pieces{json_};
        sectors_.listImage(reader, report.index, pieces);
        json_.endArray();
    }
    json_.endObject();
    noteOutputFailure(out_);
}

void JsonReport::fileEnd(const std::string& /*path*/, const FileEnd& end)
{
    // An image cut short by a failure is closed as it stands.
    json_.closeTo(imagesDepth_);
    json_.endArray();
    // If memory runs out while these members are put together, none is written and fileOpen_ is
    // still true, so fileOutOfMemory can add its own without a key appearing twice.
    json_.members(Json{{"d88", end.d88},
                       {"not_d88_reason", end.d88 ? Json(nullptr) : Json(end.notD88Reason)},
                       {"findings", findingsJson(end.findings)},
                       {"error", end.error.empty() ? Json(nullptr) : Json(end.error)}});
    json_.endObject();
    fileOpen_ = false;
    noteOutputFailure(out_);
}

// With a file open, this keeps to writer calls that build no strings, as memory may be gone.
// Without one it tries a full entry, whose text is made before any of it is written, so a second
// failure leaves the document well formed.
void JsonReport::fileOutOfMemory(const std::string& path) noexcept
{
    if (!fileOpen_) {
        try {
            fileFailed(path, "out of memory");
        } catch (const std::bad_alloc&) {
            // The document goes without the file, which the error line names.
        }
        return;
    }
    // What was written of the file is closed as it stands (an image cut
    // short, or the images array), and what was not known is null.
    json_.closeTo(imagesDepth_ - 1);
    // The images depth is 4 (document, files, file, images), so closing to 3 leaves the file's own
    // object open for these members. The names are char pointers, which picks the key() that
    // allocates nothing.
    for (const char* unknown : {"d88", "not_d88_reason", "findings"}) {
        json_.key(unknown);
        json_.null();
    }
    json_.key("error");
    json_.plainString("out of memory");
    json_.endObject();
    fileOpen_ = false;
    noteOutputFailure(out_);
}

// Works from whatever state the document is in: an ended one is left alone, an open file is ended
// first, and closeTo then brings the levels back to the files array, where finish has to start.
void JsonReport::endWithoutMemory() noexcept
{
    if (finished_) {
        return;
    }
    if (fileOpen_) {
        fileOutOfMemory("");
    }
    json_.closeTo(filesDepth_);
    finish(exitFailure);
}

// The files array must be the innermost open level, since the first endArray closes it. Setting
// finished_ keeps a later endWithoutMemory from ending the document a second time.
void JsonReport::finish(int status) noexcept
{
    json_.endArray();
    json_.key("status");
    json_.number(status);
    json_.endObject();
    json_.endDocument();
    finished_ = true;
    noteOutputFailure(out_);
}
