// Whether a file looks like what D88 writers make: one small file for each
// thing that can be off.
#include "reader/header_judgement.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "reader/d88_reader.h"
#include "testkit/d88_image_builder.h"
#include "testkit/scratch_folder.h"

namespace {

using d88test::Bytes;
using d88test::ImageBuilder;
using d88test::pattern;

// Four tracks of five 256-byte sectors: small, and sound.
ImageBuilder smallDisk()
{
    ImageBuilder disk;
    disk.name("SOUND").formatTracks(0, 3, 5, 1);
    return disk;
}

// Each call starts from a fresh smallDisk, so a change made for one case can't leak into another.
// The change runs on the builder before build lays out the bytes.
Bytes built(const std::function<void(ImageBuilder&)>& change)
{
    ImageBuilder disk = smallDisk();
    change(disk);
    return disk.build();
}

Bytes withTrailing(Bytes bytes, std::size_t count)
{
    // The parameter is a copy, so the caller's image keeps its size. The fill byte is non-zero,
    // which tells the tail from zero padding.
    bytes.resize(bytes.size() + count, 0x1A);
    return bytes;
}

Bytes cutShort(Bytes bytes, std::size_t count)
{
    // The count must not exceed the size: the subtraction is unsigned and would wrap to a huge
    // length, which resize answers with an exception.
    bytes.resize(bytes.size() - count);
    return bytes;
}

Bytes text(std::size_t size)
{
    const std::string line = "This is a text file, not a disk image.\n";
    Bytes out;
    // Whole lines are added until the size is reached or passed, then the surplus is cut. For 4000
    // bytes, 103 lines of 39 make 4017, and the last line loses 17.
    while (out.size() < size) {
        out.insert(out.end(), line.begin(), line.end());
    }
    out.resize(size);
    return out;
}

struct Case {
    const char* name;
    Bytes file;
    // True also demands that the file's reason is empty, false that it is not. The image's grade
    // below must be false when the judgement holds no image at all.
    bool fileD88;
    // The first image's grade and the kinds of its findings and the file's,
    // in order.
    bool imageD88;
    // Compared as a whole list, so an unexpected extra finding fails the case just as a missing
    // one does.
    std::vector<FindingKind> findings;
    // A piece of what is said: the file's reason, the first image's reason
    // or one of the findings.
    std::string words;
};

std::vector<Case> cases()
{
    // Every record on track 1 claims 0x1000 sectors, as one writer's bug
    // makes it: the walk runs on into track 2, and from track 3 past the end.
    const auto countOf = [](int track, std::uint16_t count) {
        // Track and count are captured by value because the closure runs inside built, after
        // countOf has returned. Cylinder and head follow from the track: track 3 is C1 H1.
        return [track, count](ImageBuilder& disk) {
            for (int r = 1; r <= 5; ++r) {
                disk.findSector(track, track / 2, track % 2, r, 1)->sectorCount = count;
            }
        };
    };
    const Bytes sound = smallDisk().build();
    // Two neighbouring cases mark where bad offsets turn a file away: with three of the four
    // non-zero offsets bad it is not D88, with two of four it still is and the offsets become a
    // finding.
    return {
        {"sound disk", sound, true, true, {}, ""},
        {"160-entry track table", built([](ImageBuilder& d) { d.shortTrackTable(); }), true, true, {}, ""},
        {"blank disk: header only", ImageBuilder{}.build(), true, true, {}, ""},
        {"empty file", {}, false, false, {}, "the file is empty"},
        {"shorter than a header", pattern(100, 1), false, false, {}, "its 100 bytes are fewer than a header's 688"},
        {"text file", text(4000), false, false, {}, "track offsets leads to a sector record"},
        {"random bytes", pattern(5000, 7), false, false, {}, "track offsets lead"},
        {"disk size smaller than a header", built([](ImageBuilder& d) { d.diskSize(100); }), false, false, {},
         "disk size 100 is smaller than a header (688 bytes)"},
        {"raw sector dump", Bytes(327680, 0), false, false, {}, "raw sector dump of a 2D disk"},
        {"most track offsets inside the header",
         built([](ImageBuilder& d) { d.trackOffset(0, 0x40).trackOffset(1, 0x80).trackOffset(2, 0x100); }), false,
         false, {}, "3 of its 4 non-zero track offsets"},
        {"half the track offsets past the image: still D88",
         built([](ImageBuilder& d) { d.trackOffset(0, 900000).trackOffset(1, 900001); }), true, true,
         {FindingKind::trackOffsetPastImage}, "track 0 (900000), track 1 (900001)"},
        {"disk size past the file's end", cutShort(sound, 300), true, true, {FindingKind::diskSizePastFileEnd},
         "runs 300 bytes past the end of the"},
        {"media type unknown", built([](ImageBuilder& d) { d.media(0x2D); }), true, true, {FindingKind::mediaType},
         "media type 0x2D"},
        {"write protection unknown", built([](ImageBuilder& d) { d.writeProtection(0x01); }), true, true,
         {FindingKind::writeProtection}, "write protection 0x01"},
        {"a track offset inside the header", built([](ImageBuilder& d) { d.trackOffset(3, 0x100); }), true, true,
         {FindingKind::trackOffsetInHeader}, "track 3 (256)"},
        {"a track offset past the image", built([](ImageBuilder& d) { d.trackOffset(3, 900000); }), true, true,
         {FindingKind::trackOffsetPastImage}, "track 3 (900000)"},
        {"data size other than 128 << N",
         built([](ImageBuilder& d) { d.findSector(2, 1, 0, 4, 1)->data.resize(200); }), true, true,
         {FindingKind::dataSizeNotSectorSize}, "first: track 2 C1 H0 R4 N1, 200 bytes"},
        {"walk ended by a record's count", built([](ImageBuilder& d) { d.findSector(1, 0, 1, 2, 1)->sectorCount = 2; }),
         true, true, {FindingKind::walkEndsEarly}, "track 1 (2 of 5 records)"},
        {"counts of 0x1000 run into the next track", built(countOf(1, 0x1000)), true, true,
         {FindingKind::walkIntoNextTrack}, "track 1 (into track 2)"},
        {"counts of 0x1000 run past the image", built(countOf(3, 0x1000)), true, true, {FindingKind::walkPastImage},
         "track 3"},
        {"trailing bytes", withTrailing(sound, 100), true, true, {FindingKind::trailingBytes},
         "100 bytes after the last image are not an image"},
    };
}

// Each case's bytes go to disk, are read back through D88Reader and judged. The kinds and words
// from the first image and from the file are gathered into one list and one text, then held
// against the case.
TEST(HeaderJudgement, JudgesEachKindOfFault)
{
    d88test::ScratchDir dir;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir.path() / "file.d88").string();
        d88test::writeFileBytes(path, c.file);
        D88Reader reader;
        // Opening must succeed for every case, even the empty file and the text: refusing them is
        // judgeFile's part. A failure here ends the whole test, not just this case.
        ASSERT_TRUE(reader.open(path.c_str()));
        const FileJudgement judgement = judgeFile(reader, static_cast<std::int64_t>(c.file.size()));
        EXPECT_EQ(judgement.d88, c.fileD88) << judgement.notD88Reason;
        EXPECT_EQ(judgement.notD88Reason.empty(), c.fileD88);

        std::vector<FindingKind> kinds;
        std::string texts = judgement.notD88Reason;
        // A file turned away may have no image judged, and indexing the empty vector would be
        // undefined.
        if (!judgement.images.empty()) {
            const ImageJudgement& image = judgement.images[0];
            EXPECT_EQ(image.d88, c.imageD88);
            texts += "\n" + image.notD88Reason;
            for (const HeaderFinding& finding : image.findings) {
                kinds.push_back(finding.kind);
                texts += "\n" + finding.text;
            }
        } else {
            EXPECT_FALSE(c.imageD88);
        }
        // The file's findings come after the image's, the order in which the cases list them.
        for (const HeaderFinding& finding : judgement.findings) {
            kinds.push_back(finding.kind);
            texts += "\n" + finding.text;
        }
        EXPECT_EQ(kinds, c.findings);
        // The newlines put between the pieces keep the words from matching across two separate
        // messages.
        EXPECT_NE(texts.find(c.words), std::string::npos) << texts;
    }
}

TEST(HeaderJudgement, NamesTheTracksThatTheFileEndCuts)
{
    // Tracks 0 ... 3 of 5 sectors of 272 bytes each (header and data): the
    // last 300 bytes take track 3's last record whole and part of the one
    // before it.
    d88test::ScratchDir dir;
    const std::string path = (dir.path() / "cut.d88").string();
    // The sound disk is 688 + 20 * 272 = 6128 bytes. Of the 1660 cut, 1360 are all of track 3, and
    // the other 300 take track 2's last record and 28 bytes of the record before it, leaving 4468.
    const Bytes file = cutShort(smallDisk().build(), 300 + 5 * 272);
    d88test::writeFileBytes(path, file);
    D88Reader reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    // judgeSelectedImage works on the reader's current image, so one must be selected first.
    ASSERT_TRUE(reader.selectImage(0));
    const ImageJudgement judgement = judgeSelectedImage(reader, static_cast<std::int64_t>(file.size()));
    ASSERT_TRUE(judgement.d88);
    // Stops the test before findings[0] is read from a list that might be empty.
    ASSERT_EQ(judgement.findings.size(), 1U);
    EXPECT_EQ(judgement.findings[0].text,
              "disk size 6128 runs 1660 bytes past the end of the 4468-byte file, cutting tracks 3 whole and 2 in part");
    // The track list is in ascending order, though the text names the track cut whole before the
    // one cut in part.
    EXPECT_EQ(judgement.findings[0].tracks, (std::vector<int>{2, 3}));
}

}  // namespace
