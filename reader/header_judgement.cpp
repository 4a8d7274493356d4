/*
 * Decides whether a file, and the images in it, can be taken as D88 by checking their headers
 * against the sector records they lead to, and words what is off as findings. Control runs from
 * the whole file to one image to the walk of one track: judgeFile selects the images in turn,
 * judgeSelectedImage sorts the track offsets and walks those that can be walked, and the file's
 * verdict then follows from the images' verdicts. The judging of an image reads the reader's
 * selected image, so the selection must be made first and stay put until it returns.
 */
#include "reader/header_judgement.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "reader/image_facts.h"

namespace {

// Widened to 64 bits so that it adds to file offsets without overflow and matches the PRId64
// directives it is printed with; a plain int passed there would be read wrongly.
constexpr std::int64_t headerSize = D88Reader::headerSize;
constexpr std::int64_t recordHeaderSize = 16;
// A walk holds at most this many records: the sector count is 16 bits.
constexpr int longestWalk = 65536;

// printf's format checks for a function of our own; MinGW-w64 prints
// through its own C99 printf, which its headers name.
#if defined(__MINGW_PRINTF_FORMAT)
#define JUDGEMENT_PRINTF_LIKE __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)))
#else
// The format string is argument 1 and the checked values start at argument 2; both numbers must
// follow the signature of format below.
#define JUDGEMENT_PRINTF_LIKE __attribute__((format(printf, 1, 2)))
#endif

// NOLINTNEXTLINE(cert-dcl50-cpp): C's variadic form, for the format checks.
std::string format(const char* text, ...) JUDGEMENT_PRINTF_LIKE;

std::string format(const char* text, ...)  // NOLINT(cert-dcl50-cpp)
{
    // Text past 255 characters is cut off without notice, so lists of tracks, which can grow
    // longer, are joined as strings outside this function.
    char line[256];
    std::va_list values;
    va_start(values, text);
    std::vsnprintf(line, sizeof line, text, values);
    va_end(values);
    return line;
}

// Tracks as "3, 5-7, 9".
std::string trackList(const std::vector<int>& tracks)
{
    std::string out;
    // Each pass takes one run of consecutive numbers, from i to j. Given 3, 5, 6, 7, 9 the second
    // pass starts at 5 and stops at 7, giving "5-7". Only neighbours in the vector are compared,
    // so callers must pass the tracks in ascending order for the runs to be found.
    for (std::size_t i = 0; i < tracks.size();) {
        std::size_t j = i;
        while (j + 1 < tracks.size() && tracks[j + 1] == tracks[j] + 1) {
            ++j;
        }
        out += out.empty() ? "" : ", ";
        out += j == i ? format("%d", tracks[i]) : format("%d-%d", tracks[i], tracks[j]);
        i = j + 1;
    }
    return out;
}

// A finding that lists tracks, each with what is off on it.
struct TrackFinding {
    std::vector<int> tracks;
    std::string details;

    void add(int track, const std::string& detail)
    {
        tracks.push_back(track);
        details += details.empty() ? "" : ", ";
        details += detail;
    }
};

// Adds nothing when no track was noted, so callers need no test of their own. The details follow
// the lead directly, which is why the lead ends in a space.
void addFinding(ImageJudgement& judgement, FindingKind kind, const char* lead, const TrackFinding& found)
{
    if (!found.tracks.empty()) {
        judgement.findings.push_back({kind, std::string(lead) + found.details, found.tracks});
    }
}

// A track of the image whose offset lies inside the image past the table.
struct PlacedTrack {
    int track;
    std::int64_t start;  // in the file
};

// What the walk of one track finds.
struct TrackWalk {
    bool record = false;  // the offset leads to a record header
    bool intoNextTrack = false;
    bool pastImage = false;
    bool cutByFileEnd = false;
    int earlyEndRecords = 0;  // > 0: the walk ended after this many ...
    int firstCount = 0;       // ... where the first record counts this many
    int badDataSizes = 0;
    // Holds a record only when badDataSizes is above 0.
    D88SectorRecord firstBadDataSize;
};

// The range check on N comes first because shifting by a negative or very large count is
// undefined. N = 1 asks for 256 bytes; the largest size that can match is 32768, for N = 8, as N =
// 9 gives 65536, one more than 16 bits hold.
bool dataSizeIsSectorSize(const D88SectorRecord& record)
{
    // No data size (16 bits) reaches 128 << 10.
    return record.n >= 0 && record.n < 10 && record.dataSize == (128 << record.n);
}

// Walks a track only as far as the next track's start, the image's end or
// the file's end allows (and one record on, to see it cross): every byte
// of the image is walked at most once for each track offset into it.
TrackWalk walkTrack(D88Reader& reader, int track, std::int64_t start, std::int64_t nextStart, std::int64_t imageEnd,
                    std::int64_t fileSize, std::vector<D88SectorRecord>& records)
{
    TrackWalk walk;
    const std::int64_t limit = std::min(nextStart, imageEnd);
    const std::int64_t readable = std::min(limit, fileSize);
    // A record takes at least its 16 header bytes, so this many records must cross the readable
    // end even if none holds data. From 688 to 3952 that is 3264 / 16 + 1 = 205. The caller passes
    // a start below all three ends, so the room is at least one record.
    const std::int64_t most = std::min<std::int64_t>((readable - start) / recordHeaderSize + 1, longestWalk);
    records.resize(static_cast<std::size_t>(most));
    const int got = reader.listSectorRecords(track, records.data(), static_cast<int>(most));
    // The empty result, with record still false, makes the caller count the offset as one that
    // leads nowhere.
    if (got <= 0) {
        return walk;
    }
    walk.record = true;
    for (int i = 0; i < got; ++i) {
        if (!dataSizeIsSectorSize(records[i])) {
            if (walk.badDataSizes == 0) {
                walk.firstBadDataSize = records[i];
            }
            ++walk.badDataSizes;
        }
    }
    const D88SectorRecord& last = records[static_cast<std::size_t>(got) - 1];
    const std::int64_t walkEnd = last.fileOffset + recordHeaderSize + last.dataSize;
    // A walk that no count ended would go on to the next record.
    const bool goesOn = got < last.sectorCount;
    // The second half catches a walk that stops exactly at a boundary but still expects records.
    // With 272-byte records from 688, twelve end at 3952; if the file ends there too and the last
    // one counts 16, the next header would need bytes up to 3968, so the walk counts as cut.
    if (walkEnd > readable || (goesOn && walkEnd + recordHeaderSize > readable)) {
        // The nearest boundary gets the blame: the file's end if it comes before the other two,
        // then the next track's start, and the image's end only when no track starts before it.
        if (readable < limit) {
            walk.cutByFileEnd = true;
        } else if (nextStart < imageEnd) {
            walk.intoNextTrack = true;
        } else {
            walk.pastImage = true;
        }
    } else if (got < records[0].sectorCount) {
        // Reached only when no boundary explains the short walk, so a later record must carry a
        // smaller count than the first. If the first says 16 and the ninth says 9, the walk ends
        // after 9 of 16.
        walk.earlyEndRecords = got;
        walk.firstCount = records[0].sectorCount;
    }
    return walk;
}

// A size is compared for equality with the whole file's, as in 40 * 2 * 16 * 256 = 327680. The
// layout text completes a sentence ending in "dump of a", so it carries no article.
struct RawDumpSize {
    std::int64_t bytes;
    const char* layout;
};

// The sizes of plain sector dumps of the usual formats: a file of one of
// these sizes that is not D88 most likely is such a dump.
constexpr RawDumpSize rawDumpSizes[] = {
    {163840, "1D disk (40 cylinders, 1 side, 16 sectors of 256 bytes)"},
    {327680, "2D disk (40 cylinders, 2 sides, 16 sectors of 256 bytes)"},
    {368640, "2D disk (40 cylinders, 2 sides, 9 sectors of 512 bytes)"},
    {409600, "2D disk (40 cylinders, 2 sides, 5 sectors of 1024 bytes)"},
    {655360, "2DD disk (80 cylinders, 2 sides, 16 sectors of 256 bytes)"},
    {737280, "2DD disk (80 cylinders, 2 sides, 9 sectors of 512 bytes)"},
    {819200, "2DD disk (80 cylinders, 2 sides, 5 sectors of 1024 bytes)"},
    {1228800, "2HD disk (80 cylinders, 2 sides, 15 sectors of 512 bytes)"},
    {1261568, "2HD disk (77 cylinders, 2 sides, 8 sectors of 1024 bytes)"},
    {1474560, "2HD disk (80 cylinders, 2 sides, 18 sectors of 512 bytes)"},
};

}  // namespace

// Needs an image to be selected. The verdict is settled before findings are collected, so an image
// judged not to be D88 returns with a reason and no findings.
ImageJudgement judgeSelectedImage(D88Reader& reader, std::int64_t fileSize)
{
    ImageJudgement judgement;
    const std::int64_t imageStart = reader.imageOffset(reader.currentImage());
    const std::int64_t diskSize = reader.diskSizeField();
    if (imageStart < 0 || diskSize < headerSize) {
        judgement.d88 = false;
        judgement.notD88Reason =
            format("disk size %" PRId64 " is smaller than a header (%" PRId64 " bytes)", diskSize, headerSize);
        return judgement;
    }
    const std::int64_t imageEnd = imageStart + diskSize;
    const int tableLength = trackTableLength(reader);
    // A shorter table ends earlier in the header, by 4 bytes for each missing entry: 164 entries
    // end at 688, 160 at 672. Offsets from there on may already be track data.
    const std::int64_t tableEnd = headerSize - 4 * static_cast<std::int64_t>(D88Reader::maxTracks - tableLength);

    int nonZero = 0;
    TrackFinding inHeader;
    TrackFinding pastImage;
    std::vector<PlacedTrack> placed;
    std::vector<int> cutWhole;
    for (int track = 0; track < tableLength; ++track) {
        const std::int64_t offset = reader.trackOffset(track);
        if (offset == 0) {
            continue;
        }
        ++nonZero;
        // The order of these tests matters. Negative offsets fall in here as well, and an offset
        // past the disk size is a header fault even when the file is also too short. What only the
        // file's length puts out of reach goes to cutWhole, which counts neither for nor against
        // the image in the majority test.
        if (offset < tableEnd) {
            inHeader.add(track, format("track %d (%" PRId64 ")", track, offset));
        } else if (offset >= diskSize) {
            pastImage.add(track, format("track %d (%" PRId64 ")", track, offset));
        } else if (imageStart + offset >= fileSize) {
            cutWhole.push_back(track);
        } else {
            placed.push_back({track, imageStart + offset});
        }
    }
    // Walking in file order gives each track its next neighbour. Stability keeps tracks with equal
    // offsets in table order, so the lowest number stands for its group in the findings.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const PlacedTrack& a, const PlacedTrack& b) { return a.start < b.start; });

    int withRecord = 0;
    int withoutRecord = 0;
    TrackFinding intoNext;
    TrackFinding pastEnd;
    TrackFinding earlyEnd;
    TrackFinding badSizes;
    int badSizeRecords = 0;
    std::string firstBadSize;
    std::vector<int> cutInPart;
    std::vector<D88SectorRecord> records;
    // Tracks that share an offset share its walk, walked once.
    for (std::size_t i = 0; i < placed.size();) {
        std::size_t same = i;
        while (same + 1 < placed.size() && placed[same + 1].start == placed[i].start) {
            ++same;
        }
        // Skipping the whole group makes this strictly greater than the group's own start, so the
        // walk has room for a record.
        const std::int64_t nextStart = same + 1 < placed.size() ? placed[same + 1].start : imageEnd;
        const int track = placed[i].track;
        const TrackWalk walk = walkTrack(reader, track, placed[i].start, nextStart, imageEnd, fileSize, records);
        // The verdict counts table entries, so a shared walk weighs as many times as tracks point
        // to it, while findings name only the group's first track.
        const int sharing = static_cast<int>(same - i + 1);
        (walk.record ? withRecord : withoutRecord) += sharing;
        if (walk.intoNextTrack) {
            // The element after the group exists here: intoNextTrack is set only when nextStart
            // lies before the image's end, which needs a following group.
            intoNext.add(track, format("track %d (into track %d)", track, placed[same + 1].track));
        }
        if (walk.pastImage) {
            pastEnd.add(track, format("track %d", track));
        }
        if (walk.cutByFileEnd) {
            cutInPart.push_back(track);
        }
        if (walk.earlyEndRecords > 0) {
            earlyEnd.add(track, format("track %d (%d of %d records)", track, walk.earlyEndRecords, walk.firstCount));
        }
        if (walk.badDataSizes > 0) {
            if (badSizeRecords == 0) {
                const D88SectorRecord& first = walk.firstBadDataSize;
                firstBadSize = format("track %d C%d H%d R%d N%d, %d bytes", track, first.c, first.h, first.r, first.n,
                                      first.dataSize);
            }
            badSizeRecords += walk.badDataSizes;
            badSizes.tracks.push_back(track);
        }
        i = same + 1;
    }

    const int bad = withoutRecord + static_cast<int>(inHeader.tracks.size() + pastImage.tracks.size());
    // An image whose table is all zeros passes, as a disk without tracks has nothing to contradict
    // its header. Offsets that all lie past the file's end do fail here, since no record was seen.
    if (nonZero > 0 && withRecord == 0) {
        judgement.d88 = false;
        judgement.notD88Reason =
            format("none of its %d non-zero track offsets leads to a sector record inside the image", nonZero);
        return judgement;
    }
    // True only when bad offsets outnumber good ones: 3 against 3 gives 6 > 6 and stays D88, 4
    // against 3 gives 8 > 7 and does not.
    if (2 * bad > withRecord + bad) {
        judgement.d88 = false;
        judgement.notD88Reason =
            format("%d of its %d non-zero track offsets lead to no sector record inside the image", bad,
                   withRecord + bad);
        return judgement;
    }

    if (imageEnd > fileSize) {
        std::string text = format("disk size %" PRId64 " runs %" PRId64 " bytes past the end of the %" PRId64
                                  "-byte file",
                                  diskSize, imageEnd - fileSize, fileSize);
        std::vector<int> cut = cutInPart;
        cut.insert(cut.end(), cutWhole.begin(), cutWhole.end());
        std::sort(cut.begin(), cut.end());
        if (cut.empty()) {
            text += "; it cuts no track";
        } else {
            // Collected in file order, so it needs sorting before trackList; cutWhole was filled
            // in table order already. With 5 to 7 cut whole and 4 in part the text ends ", cutting
            // tracks 5-7 whole and 4 in part".
            std::sort(cutInPart.begin(), cutInPart.end());
            text += cut.size() == 1 ? ", cutting track " : ", cutting tracks ";
            if (!cutWhole.empty()) {
                text += trackList(cutWhole) + (cutInPart.empty() ? "" : " whole");
            }
            if (!cutInPart.empty()) {
                text += (cutWhole.empty() ? "" : " and ") + trackList(cutInPart) + " in part";
            }
        }
        judgement.findings.push_back({FindingKind::diskSizePastFileEnd, text, cut});
    }
    const int media = reader.mediaType();
    // Relies on the exact word mediaTypeName gives for a type it does not know; the two must
    // change together.
    if (std::strcmp(mediaTypeName(media), "unknown") == 0) {
        judgement.findings.push_back(
            {FindingKind::mediaType,
             format("media type 0x%02X is none of 0x00 (2D), 0x10 (2DD), 0x20 (2HD), 0x30 (1D), 0x40 (1DD)",
                    static_cast<unsigned>(media)),
             {}});
    }
    const int protection = reader.writeProtection();
    if (protection != 0x00 && protection != 0x10) {
        judgement.findings.push_back(
            {FindingKind::writeProtection,
             format("write protection 0x%02X is neither 0x00 (none) nor 0x10 (protected)",
                    static_cast<unsigned>(protection)),
             {}});
    }
    // The temporary string behind c_str() lives until the call ends, and addFinding copies the
    // lead, so no pointer outlives it.
    addFinding(judgement, FindingKind::trackOffsetInHeader,
               format("track offsets inside the header (before %" PRId64 "): ", tableEnd).c_str(), inHeader);
    addFinding(judgement, FindingKind::trackOffsetPastImage,
               format("track offsets at or past the image's end (%" PRId64 "): ", diskSize).c_str(), pastImage);
    if (badSizeRecords > 0) {
        // Tracks were noted in file order. The record quoted as first stays the first in the file,
        // which need not be on the lowest track listed.
        std::sort(badSizes.tracks.begin(), badSizes.tracks.end());
        judgement.findings.push_back(
            {FindingKind::dataSizeNotSectorSize,
             format("%d record%s with a data size other than 128 << N, on track%s ", badSizeRecords,
                    badSizeRecords == 1 ? "" : "s", badSizes.tracks.size() == 1 ? "" : "s")
                 + trackList(badSizes.tracks) + " (first: " + firstBadSize + ")",
             badSizes.tracks});
    }
    addFinding(judgement, FindingKind::walkEndsEarly,
               "walks that a record's sector count ends before the first record's count says: ", earlyEnd);
    addFinding(judgement, FindingKind::walkIntoNextTrack, "walks that run into the next track: ", intoNext);
    addFinding(judgement, FindingKind::walkPastImage, "walks that run past the image's end: ", pastEnd);
    return judgement;
}

// Expects lastDiskSize to be the size field of the last image. A size below a header gives no
// usable end, so nothing is said then. For one image at 0 of 348848 bytes in a file of 350000, the
// finding reports 1152 bytes.
std::vector<HeaderFinding> judgeFileEnd(const D88Reader& reader, std::int64_t fileSize, int lastDiskSize)
{
    const int count = reader.imageCount();
    if (count == 0 || lastDiskSize < headerSize) {
        return {};
    }
    const std::int64_t end = static_cast<std::int64_t>(reader.imageOffset(count - 1)) + lastDiskSize;
    if (end >= fileSize) {
        return {};
    }
    // What follows the 64th image the tools say themselves (imagesPastLimit).
    if (count == D88Reader::maxImages) {
        return {};
    }
    return {{FindingKind::trailingBytes,
             format("%" PRId64 " byte%s after the last image %s not an image", fileSize - end,
                    fileSize - end == 1 ? "" : "s", fileSize - end == 1 ? "is" : "are"),
             {}}};
}

// An empty string means the file is D88, and judgeFile takes its verdict from that, so each
// refusal must return some text. One accepted image is enough. The dump sizes are consulted only
// after that, so a D88 file that happens to have such a size is not mistaken for a dump.
std::string fileNotD88Reason(std::int64_t fileSize, const std::vector<ImageJudgement>& images)
{
    if (fileSize == 0) {
        return "the file is empty";
    }
    if (fileSize < headerSize) {
        return format("its %" PRId64 " bytes are fewer than a header's %" PRId64, fileSize, headerSize);
    }
    if (std::any_of(images.begin(), images.end(), [](const ImageJudgement& image) { return image.d88; })) {
        return "";
    }
    const RawDumpSize* raw = std::find_if(std::begin(rawDumpSizes), std::end(rawDumpSizes),
                                          [&](const RawDumpSize& size) { return size.bytes == fileSize; });
    if (raw != std::end(rawDumpSizes)) {
        return format("its %" PRId64 " bytes are the size of a raw sector dump of a %s", fileSize, raw->layout);
    }
    if (images.size() == 1) {
        return "its one image has a header no D88 writer makes";
    }
    return format("none of its %zu images has a header a D88 writer makes", images.size());
}

// Leaves the last image selected, whatever was selected before, so a caller that needs another
// image must select it again.
FileJudgement judgeFile(D88Reader& reader, std::int64_t fileSize)
{
    FileJudgement judgement;
    int lastDiskSize = 0;
    for (int image = 0; image < reader.imageCount(); ++image) {
        reader.selectImage(image);
        judgement.images.push_back(judgeSelectedImage(reader, fileSize));
        // Read while the image is still selected; after the loop it holds the last image's size,
        // or 0 when there are no images.
        lastDiskSize = reader.diskSizeField();
    }
    judgement.notD88Reason = fileNotD88Reason(fileSize, judgement.images);
    judgement.d88 = judgement.notD88Reason.empty();
    judgement.findings = judgeFileEnd(reader, fileSize, lastDiskSize);
    return judgement;
}

// Returns string literals, which the caller must not free. The switch has no default, so that
// compilers which check switches over enums can point out a kind without a name; the last return
// serves values outside the listed kinds.
const char* findingKindName(FindingKind kind)
{
    switch (kind) {
    case FindingKind::diskSizePastFileEnd:
        return "disk-size-past-file-end";
    case FindingKind::mediaType:
        return "media-type";
    case FindingKind::writeProtection:
        return "write-protection";
    case FindingKind::trackOffsetInHeader:
        return "track-offset-in-header";
    case FindingKind::trackOffsetPastImage:
        return "track-offset-past-image";
    case FindingKind::dataSizeNotSectorSize:
        return "data-size-not-sector-size";
    case FindingKind::walkEndsEarly:
        return "walk-ends-early";
    case FindingKind::walkPastImage:
        return "walk-past-image";
    case FindingKind::walkIntoNextTrack:
        return "walk-into-next-track";
    case FindingKind::trailingBytes:
        return "trailing-bytes";
    }
    return "unknown";
}
