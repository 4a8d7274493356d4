/*
 * Drives a D88 disk image reader through scan, open and close, image selection and sector access,
 * using image files built in memory and written to disk for each case. The usual path is builder
 * to bytes, bytes to a file, open(), selectImage(), then a read or listing whose return value and
 * buffer are both compared. Most groups are tables of small cases, traced by name so that a
 * failure tells its row. Destination buffers start out filled with a sentinel and are usually
 * longer than the capacity passed, which exposes writes beyond the result. The range set by
 * setSectorRange() stays in the reader and steers later readSectors() calls, so it is set before
 * them.
 */
#include "reader/d88_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "reader/sector_address.h"
#include "testkit/d88_image_builder.h"
#include "tests/expected_output.h"
#include "tests/reader_fixture.h"

namespace {

using d88test::Bytes;
using d88test::ImageBuilder;
using d88test::SectorRecord;
using d88test::joinImages;
using d88test::pattern;
using d88test::repeated;

// Fills every destination buffer. pattern() never yields it (its bytes stay
// below 251) and formatted sectors hold zeros, so any byte the reader writes
// shows.
constexpr std::uint8_t sentinel = 0xFE;

// The offset of the first sector record of an image: right after its header.
constexpr int firstRecordOffset = ImageBuilder::headerSize;

// Ids are narrowed to one byte each, so a caller must pass the value the file should hold: the
// test of size code -1 masks it to 255 first. The two optional fields are for records that lie
// about themselves, such as a size field of 1024 over 300 bytes of data.
SectorRecord record(int c, int h, int r, int n, const Bytes& data,
                    std::optional<std::uint16_t> sectorCount = std::nullopt,
                    std::optional<std::uint16_t> dataSize = std::nullopt)
{
    SectorRecord out;
    out.c = static_cast<std::uint8_t>(c);
    out.h = static_cast<std::uint8_t>(h);
    out.r = static_cast<std::uint8_t>(r);
    out.n = static_cast<std::uint8_t>(n);
    out.data = data;
    out.sectorCount = sectorCount;
    out.dataSize = dataSize;
    return out;
}

// The track is the slot in the image's track table and is independent of the ids in the record. A
// record with C1 H1 may well sit on track 0, and the lookup tests rely on that.
struct PlacedRecord {
    int track;
    SectorRecord record;
};

// The order of the list matters. Walk tests put a record for track 1 right behind those of track 0
// and expect an overlong walk to run into it.
Bytes imageWith(const std::vector<PlacedRecord>& records)
{
    ImageBuilder image;
    for (const PlacedRecord& placed : records) {
        image.addSector(placed.track, placed.record);
    }
    return image.build();
}

// Gives an existing sector of the builder distinct contents and returns them.
Bytes fillSector(ImageBuilder& image, const SectorAddress& at, unsigned seed)
{
    // The ASSERT macros return without a value and so cannot be used in a function that returns
    // Bytes. A missing sector is therefore reported as a non-fatal failure, and the caller goes on
    // with empty contents.
    SectorRecord* found = image.findSector(at);
    if (found == nullptr) {
        ADD_FAILURE() << "no sector at track " << at.track << " R" << at.r;
        return {};
    }
    // Keeping the length leaves the record's size and the offsets of the records behind it as they
    // were. The seed decides the contents, so callers derive it from the track and R.
    found->data = pattern(found->data.size(), seed);
    return found->data;
}

// The two arguments must be different vectors, because inserting a vector's own range into itself
// is undefined.
void append(Bytes& out, const Bytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// Bytes from `from` on are still the sentinel.
void expectUntouchedFrom(const Bytes& buffer, std::size_t from)
{
    // Only the first changed byte is reported, since an overrun would otherwise give one failure
    // for each byte. With `from` at or past the end there is nothing to check and the helper
    // passes.
    for (std::size_t i = from; i < buffer.size(); ++i) {
        if (buffer[i] != sentinel) {
            ADD_FAILURE() << "byte " << i << " was written (now " << int{buffer[i]} << ")";
            return;
        }
    }
}

// The returned count, the bytes before it and the untouched rest of `buffer`.
void expectCopied(int returned, const Bytes& buffer, const Bytes& expected)
{
    // This has to come before the comparison below, which builds an iterator from the returned
    // count: a negative or oversized count would reach outside the buffer. The buffer arrives by
    // reference, so calls that pass the read itself as the first argument still compare the bytes
    // after that read, whatever order the arguments are evaluated in. A failure leaves this helper
    // but not the calling test.
    ASSERT_EQ(returned, static_cast<int>(expected.size()));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + returned), expected);
    expectUntouchedFrom(buffer, expected.size());
}

class D88ReaderTest : public ReaderFixture {
protected:
    // Writes the file, opens it and selects its first image.
    void openAndSelect(const Bytes& bytes, const std::string& name = "disk.d88")
    {
        // A failed assertion here returns from the helper alone, so the test goes on with no image
        // selected and its later checks fail as well. The temporary path string lives until open()
        // has returned, which keeps its c_str() valid.
        ASSERT_TRUE(reader.open(writeFile(bytes, name).c_str()));
        ASSERT_TRUE(reader.selectImage(0));
    }

    int readSector(int track, int c, int h, int r, int n, Bytes& buffer, int capacity)
    {
        // Capacity is a separate argument because the tests pass less than the buffer really
        // holds. The bytes behind it then show whether the reader respected the limit.
        return reader.readSector(track, c, h, r, n, buffer.data(), capacity);
    }
};

// ---------------------------------------------------------------------------
// Image scan

TEST_F(D88ReaderTest, ScanCountsTheImagesOfAFile)
{
    const Bytes bare = ImageBuilder().build();
    const Bytes withTrack = imageWith({{0, record(0, 0, 1, 0, pattern(128, 1))}});
    // A header whose disk-size field (0x11111111) points past the end of file.
    const Bytes trailingHeader = repeated(0x11, ImageBuilder::headerSize);

    // One image more than the reader keeps. Lengths alternate between 688 and 832 bytes (header,
    // 16-byte record header, 128 data bytes), so each start depends on the disk sizes before it
    // rather than on a fixed stride.
    std::vector<Bytes> sixtyFive;
    for (int i = 0; i < 65; ++i) {
        sixtyFive.push_back(i % 2 == 0 ? bare : withTrack);
    }

    struct Case {
        const char* what;
        Bytes file;
        int images;
    };
    // Each disk size is the step from one image to the next. In the row of three images the starts
    // are 0, 832 and 1520. A size of -1 steps from 0 to -1, and -10000 steps from 688 to -9312;
    // both land before the file, which ends the scan but keeps the image that made the step. A
    // size of 0 finds offset 0 again until the limit of 64 is reached.
    const std::vector<Case> cases = {
        {"empty file", {}, 0},
        {"one byte short of a header", repeated(0x11, ImageBuilder::headerSize - 1), 0},
        {"bare header", bare, 1},
        {"three images", joinImages({withTrack, bare, withTrack}), 3},
        {"65 images", joinImages(sixtyFive), 64},
        {"disk size 0 repeats the image at offset 0", ImageBuilder().diskSize(0).build(), 64},
        {"trailing bytes of a whole header", joinImages({withTrack, trailingHeader}), 2},
        {"trailing bytes short of a header",
         joinImages({withTrack, repeated(0x11, ImageBuilder::headerSize - 1)}), 1},
        {"negative disk size on the first image",
         joinImages({ImageBuilder().diskSize(-1).build(), bare, bare}), 1},
        {"second image steps below offset 0",
         joinImages({bare, ImageBuilder().diskSize(-10000).build(), bare}), 2},
        {"disk size beyond the end of file", joinImages({ImageBuilder().diskSize(100000).build(), bare}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(reader.open(writeFile(c.file).c_str()));
        EXPECT_EQ(reader.imageCount(), c.images);
        // A scan counts images without selecting one, and -1 stands for "none" in both getters
        // until selectImage() succeeds.
        EXPECT_EQ(reader.currentImage(), -1);
        EXPECT_EQ(reader.mediaType(), -1);
    }
}

TEST_F(D88ReaderTest, ScanKeepsTheFirstSixtyFourImages)
{
    std::vector<Bytes> images;
    for (int i = 0; i < 65; ++i) {
        images.push_back(ImageBuilder().name("IMAGE " + std::to_string(i)).build());
    }
    ASSERT_TRUE(reader.open(writeFile(joinImages(images)).c_str()));
    ASSERT_EQ(reader.imageCount(), 64);
    // Indexes start at 0, so 63 is the last image kept. IMAGE 64 is really in the file, yet it has
    // no index that selects it.
    ASSERT_TRUE(reader.selectImage(63));
    EXPECT_STREQ(reader.diskName(), "IMAGE 63");
    EXPECT_FALSE(reader.selectImage(64));

    // With disk size 0 every image found is the one at offset 0.
    ASSERT_TRUE(reader.open(writeFile(ImageBuilder().name("SAME").diskSize(0).build(), "zero.d88").c_str()));
    ASSERT_EQ(reader.imageCount(), 64);
    ASSERT_TRUE(reader.selectImage(63));
    EXPECT_STREQ(reader.diskName(), "SAME");
}

TEST_F(D88ReaderTest, ImagesPastTheSixtyFourthAreCountedOnly)
{
    const Bytes bare = ImageBuilder().build();
    std::vector<Bytes> seventy(70, bare);
    std::vector<Bytes> sixtyFourAndZero(64, bare);
    sixtyFourAndZero.back() = ImageBuilder().diskSize(0).build();
    // Every 4 bytes "04 00 00 00": an image starts at each multiple of 4 whose
    // header fits, far more than are counted.
    Bytes fours;
    // The byte count is 4 * (limit + 1000). The last start whose 688-byte header fits has index
    // limit + 828, which makes limit + 829 images, or limit + 765 beyond the first 64. That is
    // more than the cap, so the result has to be the cap itself.
    for (int i = 0; i < D88Reader::maxImagesCountedPastLimit + 1000; ++i) {
        fours.insert(fours.end(), {4, 0, 0, 0});
    }
    struct Case {
        const char* what;
        Bytes file;
        int past;
    };
    // Counting past the limit goes on only while the steps lead forward. In the row that steps
    // back, the 64th image starts at 63 * 688 = 43344 and its size of -688 leads to 42656, an
    // image already passed, so nothing is added. A step of 0 ends the count in the same way,
    // whether the image stands alone or has another behind it.
    const std::vector<Case> cases = {
        {"64 images", joinImages(std::vector<Bytes>(64, bare)), 0},
        {"65 images", joinImages(std::vector<Bytes>(65, bare)), 1},
        {"70 images", joinImages(seventy), 6},
        {"a 65th header one byte short", joinImages({joinImages(std::vector<Bytes>(64, bare)),
                                                     repeated(0x11, ImageBuilder::headerSize - 1)}), 0},
        {"the 64th steps 0", joinImages({joinImages(sixtyFourAndZero), bare}), 0},
        {"the 64th steps back", joinImages({joinImages(std::vector<Bytes>(63, bare)),
                                            ImageBuilder().diskSize(-688).build(), bare}), 0},
        {"disk size 0 on one image", ImageBuilder().diskSize(0).build(), 0},
        {"more than are counted", fours, D88Reader::maxImagesCountedPastLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(reader.open(writeFile(c.file).c_str()));
        EXPECT_EQ(reader.imagesPastLimit(), c.past);
    }
    reader.close();
    EXPECT_EQ(reader.imagesPastLimit(), 0);
}

TEST_F(D88ReaderTest, ScanStopsPastTheLargestOffset)
{
    // Image 0 steps to 2^31 - 1, the largest offset an image may start at;
    // image 1 there steps one byte further, onto a header whose disk size is
    // 0 and which would otherwise be counted up to the limit. The file is
    // sparse, so it takes next to no disk space.
    const std::int64_t largest = INT32_MAX;
    // A disk size of 1 makes this image step to 2^31. A header read there starts one byte late in
    // these same bytes, so it misses the 1 and sees a size of 0.
    const Bytes high = ImageBuilder().name("HIGH").diskSize(1).build();
    const std::string path = writeFile(ImageBuilder().name("LOW").diskSize(INT32_MAX).build());
    std::error_code error;
    // Room for two headers behind the largest offset lets the header at 2^31 fit in the file. The
    // offset limit, and not the end of the file, is then what has to stop the scan.
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(largest) + 2 * high.size(), error);
    if (error) {
        GTEST_SKIP() << "cannot make a file larger than 2 GiB here: " << error.message();
    }
    {
        // Opening for both reading and writing keeps the existing contents, where writing alone
        // would truncate the file and lose the LOW header. The inner scope closes the stream, and
        // so flushes it, before the reader opens the same path.
        std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>(largest));
        out.write(reinterpret_cast<const char*>(high.data()), static_cast<std::streamsize>(high.size()));
        if (!out) {
            GTEST_SKIP() << "cannot write at offset 2^31 - 1 here";
        }
    }

    ASSERT_TRUE(reader.open(path.c_str()));
    // The image at exactly 2^31 - 1 counts, and the one a byte further does not. Without that
    // bound the size of 0 found there would fill the list up to 64.
    EXPECT_EQ(reader.imageCount(), 2);
    ASSERT_TRUE(reader.selectImage(1));
    EXPECT_STREQ(reader.diskName(), "HIGH");
}

// ---------------------------------------------------------------------------
// Opening and closing

TEST_F(D88ReaderTest, OpenAndCloseResetTheReader)
{
    // A reader that has never had a file. A null path means "no file" and succeeds, unlike a path
    // that does not exist.
    D88Reader fresh;
    EXPECT_TRUE(fresh.open(nullptr));
    EXPECT_EQ(fresh.imageCount(), 0);
    EXPECT_EQ(fresh.currentImage(), -1);
    EXPECT_EQ(fresh.mediaType(), -1);
    EXPECT_FALSE(fresh.open(pathFor("missing.d88").c_str()));

    // A file with no image still opens.
    EXPECT_TRUE(reader.open(writeFile({}, "empty.d88").c_str()));
    EXPECT_EQ(reader.imageCount(), 0);

    // The media byte is something other than the -1 of an empty selection, so a value left over
    // from the earlier file would show in the checks below.
    const Bytes image = ImageBuilder().media(0x20).build();
    const std::string three = writeFile(joinImages({image, image, image}), "three.d88");
    const std::string one = writeFile(image, "one.d88");

    ASSERT_TRUE(reader.open(three.c_str()));
    ASSERT_TRUE(reader.selectImage(2));
    // A null path also works as a close: it succeeds and drops both the images and the selection.
    EXPECT_TRUE(reader.open(nullptr));
    EXPECT_EQ(reader.imageCount(), 0);
    EXPECT_EQ(reader.currentImage(), -1);
    EXPECT_EQ(reader.mediaType(), -1);

    // Opening another file closes the first one.
    ASSERT_TRUE(reader.open(three.c_str()));
    ASSERT_TRUE(reader.selectImage(2));
    // Index 2 was selected in the file of three and does not exist in this one, so a selection
    // carried over would point outside the new list.
    ASSERT_TRUE(reader.open(one.c_str()));
    EXPECT_EQ(reader.imageCount(), 1);
    EXPECT_EQ(reader.currentImage(), -1);
    EXPECT_EQ(reader.mediaType(), -1);

    // So does a failing open, which leaves the reader without a file.
    ASSERT_TRUE(reader.open(three.c_str()));
    ASSERT_TRUE(reader.selectImage(1));
    // The earlier file is given up even though the new one cannot be opened. Selecting image 0
    // afterwards fails because there is no file, not because the index is wrong.
    EXPECT_FALSE(reader.open(pathFor("missing.d88").c_str()));
    EXPECT_EQ(reader.imageCount(), 0);
    EXPECT_EQ(reader.currentImage(), -1);
    EXPECT_EQ(reader.mediaType(), -1);
    EXPECT_FALSE(reader.selectImage(0));
}

// A directory opens for reading on POSIX systems, but every read of it
// fails. The system's reason outlives the close of what was opened.
TEST_F(D88ReaderTest, PathThatCannotBeReadDoesNotOpen)
{
    const std::string image = writeFile(ImageBuilder().build());
    ASSERT_TRUE(reader.open(image.c_str()));
    ASSERT_TRUE(reader.selectImage(0));
    // The error is 0 after a success. The steps below then replace it twice, first by the folder's
    // reason and then by ENOENT, and a last successful open clears it again.
    EXPECT_EQ(reader.openError(), 0);
    std::filesystem::create_directory(pathFor("folder.d88"));
    EXPECT_FALSE(reader.open(pathFor("folder.d88").c_str()));
    EXPECT_EQ(reader.openError(), d88test::folderAsFileError);
    EXPECT_EQ(reader.imageCount(), 0);
    EXPECT_FALSE(reader.selectImage(0));
    EXPECT_FALSE(reader.open(pathFor("missing.d88").c_str()));
    EXPECT_EQ(reader.openError(), ENOENT);
    ASSERT_TRUE(reader.open(image.c_str()));
    EXPECT_EQ(reader.openError(), 0);
}

// ---------------------------------------------------------------------------
// Selection

TEST_F(D88ReaderTest, SelectLoadsTheChosenImage)
{
    // The seed sets both contents and length: seeds 10, 20 and 30 give 128, 256 and 384 bytes.
    struct Disk {
        const char* name;
        std::uint8_t media;
        unsigned seed;
    };
    const Disk disks[] = {{"FIRST", 0x00, 10}, {"SECOND", 0x20, 20}, {"THIRD", 0xFF, 30}};
    std::vector<Bytes> images;
    for (const Disk& disk : disks) {
        ImageBuilder image;
        image.name(disk.name).media(disk.media);
        // Images of different lengths, so that each starts somewhere else.
        image.addSector(0, 0, 0, 1, 0, pattern(128 * (disk.seed / 10), disk.seed));
        images.push_back(image.build());
    }
    ASSERT_TRUE(reader.open(writeFile(joinImages(images)).c_str()));
    ASSERT_EQ(reader.imageCount(), 3);

    // Going from last to first and then to the middle makes selection seek backwards as well as
    // forwards, so it cannot lean on the order of the images in the file.
    for (int index : {2, 0, 1}) {
        const Disk& disk = disks[index];
        SCOPED_TRACE(disk.name);
        ASSERT_TRUE(reader.selectImage(index));
        EXPECT_EQ(reader.currentImage(), index);
        EXPECT_STREQ(reader.diskName(), disk.name);
        // The THIRD disk's byte 0xFF must come back as 255. Sign extension would turn it into -1,
        // which is the answer for no selection.
        EXPECT_EQ(reader.mediaType(), disk.media);
        Bytes buffer(1024, sentinel);
        // Size code 0 stands for 128 bytes, yet 256 and 384 are expected for the later disks: the
        // record's own data size decides how much is copied. The capacity of 1000 is above all
        // three.
        expectCopied(readSector(0, 0, 0, 1, 0, buffer, 1000), buffer, pattern(128 * (disk.seed / 10), disk.seed));
    }
}

TEST_F(D88ReaderTest, TrackOffsetsAreSignedAndRelativeToTheImage)
{
    // Image 0 ends in a record that image 1 reaches through a negative
    // track offset; in image 0 the same offset lies before the file.
    const Bytes tail = pattern(32, 5);
    // The record takes 16 + 32 = 48 bytes, so image 0 is 736 bytes long and image 1 starts at 736.
    // From there -48 leads to 688, the record's first byte. From image 0 the same offset leads to
    // -48.
    ImageBuilder image0;
    image0.addSector(0, 0, 0, 7, 0, tail);
    image0.trackOffset(5, -48);
    ImageBuilder image1;
    image1.trackOffset(5, -48);
    ASSERT_TRUE(reader.open(writeFile(joinImages({image0.build(), image1.build()})).c_str()));
    ASSERT_EQ(reader.imageCount(), 2);

    Bytes buffer(64, sentinel);
    ASSERT_TRUE(reader.selectImage(1));
    expectCopied(readSector(5, 0, 0, 7, 0, buffer, 64), buffer, tail);

    Bytes untouched(64, sentinel);
    ASSERT_TRUE(reader.selectImage(0));
    EXPECT_EQ(readSector(5, 0, 0, 7, 0, untouched, 64), 0);
    expectUntouchedFrom(untouched, 0);
    // A refused track leaves the reader usable: the next read on a good track works, and the same
    // buffer serves because nothing was written to it.
    expectCopied(readSector(0, 0, 0, 7, 0, untouched, 64), untouched, tail);
}

TEST_F(D88ReaderTest, DiskNameIsTheFirstSixteenBytesUpToAZero)
{
    struct Case {
        const char* what;
        std::function<void(ImageBuilder&)> setup;
        std::string expected;
    };
    // Setting byte 3 to zero cuts ABCDEFGH to ABC, although more letters follow. The row of high
    // bytes checks that the name comes back as raw bytes, with no conversion of its character set.
    const std::vector<Case> cases = {
        {"no name", [](ImageBuilder&) {}, ""},
        {"short name", [](ImageBuilder& b) { b.name("SYSTEM DISK"); }, "SYSTEM DISK"},
        {"stops at the first zero", [](ImageBuilder& b) { b.name("ABCDEFGH").headerByte(3, 0); }, "ABC"},
        {"sixteen bytes without a terminator",
         [](ImageBuilder& b) {
             b.name("ABCDEFGHIJKLMNOP");
             // Bytes 16 to 26 are made nonzero so that no zero directly follows the name. The
             // limit of 16 has to end it after P, and the reader has to supply the terminator that
             // the string comparison below depends on.
             for (int i = 16; i < 0x1B; ++i) {
                 b.headerByte(i, 'X');
             }
         },
         "ABCDEFGHIJKLMNOP"},
        {"high bytes", [](ImageBuilder& b) { b.name("\x82\xA0\xB1\xDF\xFF"); }, "\x82\xA0\xB1\xDF\xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder image;
        c.setup(image);
        openAndSelect(image.build());
        EXPECT_EQ(std::string(reader.diskName()), c.expected);
    }
}

TEST_F(D88ReaderTest, SelectOutsideTheImagesResetsTheSelection)
{
    ImageBuilder builder;
    builder.name("DISK").media(0x10).addSector(0, 0, 0, 1, 0, pattern(128, 3));
    const Bytes disk = builder.build();
    ASSERT_TRUE(reader.open(writeFile(joinImages({disk, disk, disk})).c_str()));

    // These are the values on both sides of the valid range 0 to 2, the size of the full image
    // list, and the extremes of int, where arithmetic done before the range check could overflow.
    for (int index : {-1, 3, 64, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(index);
        // Each round starts from a valid selection, so the cleared values are the work of the
        // failing call and not left from the round before.
        ASSERT_TRUE(reader.selectImage(1));
        EXPECT_FALSE(reader.selectImage(index));
        EXPECT_EQ(reader.currentImage(), -1);
        EXPECT_EQ(reader.mediaType(), -1);
        EXPECT_STREQ(reader.diskName(), "");
        // The track table stays, but with disk size 0 no track passes.
        Bytes buffer(128, sentinel);
        // Track 0 starts at 688, which is above a disk size of 0, so both kinds of access refuse
        // it.
        EXPECT_EQ(readSector(0, 0, 0, 1, 0, buffer, 128), 0);
        EXPECT_EQ(reader.listSectorIds(0, buffer.data(), 128), 0);
        expectUntouchedFrom(buffer, 0);
    }
}

TEST_F(D88ReaderTest, SelectionOutlivesCloseAndReopen)
{
    // Two files of the same layout; image 1 differs only in its data.
    const auto file = [](const char* name, unsigned seed) {
        // Names and media do not change an image's length, so image 1 starts at 688 + 16 + 128 =
        // 832 in both files. That lets a selection made in one file be used on the other.
        ImageBuilder image0;
        image0.name("IMAGE 0").addSector(0, 0, 0, 1, 0, pattern(128, seed));
        ImageBuilder image1;
        image1.name(name).media(0x30).addSector(0, 0, 0, 1, 0, pattern(128, seed + 1));
        return joinImages({image0.build(), image1.build()});
    };
    const std::string a = writeFile(file("A", 10), "a.d88");
    const std::string b = writeFile(file("B", 20), "b.d88");

    ASSERT_TRUE(reader.open(a.c_str()));
    ASSERT_TRUE(reader.selectImage(1));

    // Without a file, selection fails and changes nothing, and no sector
    // can be read.
    ASSERT_TRUE(reader.open(nullptr));
    EXPECT_STREQ(reader.diskName(), "A");
    // With no file open, a failing selection keeps the old name. With a file open, an index
    // outside the list clears it.
    EXPECT_FALSE(reader.selectImage(0));
    EXPECT_STREQ(reader.diskName(), "A");
    EXPECT_EQ(reader.currentImage(), -1);
    Bytes buffer(256, sentinel);
    EXPECT_EQ(readSector(0, 0, 0, 1, 0, buffer, 256), 0);
    EXPECT_EQ(reader.listSectorIds(0, buffer.data(), 256), 0);
    expectUntouchedFrom(buffer, 0);

    // A new file read with the old selection: image 1's place in file b.
    ASSERT_TRUE(reader.open(b.c_str()));
    EXPECT_EQ(reader.currentImage(), -1);
    EXPECT_EQ(reader.mediaType(), -1);
    EXPECT_STREQ(reader.diskName(), "A");
    // Seed 21 is image 1 of file b. The data therefore comes from the new file at the remembered
    // place, while the name above is still the one loaded from file a.
    expectCopied(readSector(0, 0, 0, 1, 0, buffer, 256), buffer, pattern(128, 21));
}

// ---------------------------------------------------------------------------
// Track check, shared by readSector and listSectorIds

TEST_F(D88ReaderTest, SectorAccessNeedsAUsableTrack)
{
    // Track 0 holds one 128-byte sector right after the 688-byte header.
    struct Case {
        const char* what;
        std::function<void(ImageBuilder&)> setup;
        int track;
        bool usable;
    };
    // An offset may equal the disk size but not exceed it: with the record at 688, size 688 passes
    // and 687 fails. Offset 100000 is below its disk size of 200000, so there only the end of the
    // file makes the track unusable. The table has 164 entries, which makes 163 the last track.
    const std::vector<Case> cases = {
        {"track in the table", [](ImageBuilder&) {}, 0, true},
        {"last track in the table", [](ImageBuilder& b) { b.trackOffset(163, firstRecordOffset); }, 163, true},
        {"track -1", [](ImageBuilder&) {}, -1, false},
        {"track 164", [](ImageBuilder&) {}, 164, false},
        {"absent track", [](ImageBuilder&) {}, 1, false},
        {"offset equal to the disk size", [](ImageBuilder& b) { b.diskSize(firstRecordOffset); }, 0, true},
        {"offset above the disk size", [](ImageBuilder& b) { b.diskSize(firstRecordOffset - 1); }, 0, false},
        {"negative disk size", [](ImageBuilder& b) { b.diskSize(-1); }, 0, false},
        {"offset past the end of file",
         [](ImageBuilder& b) { b.diskSize(200000).trackOffset(2, 100000); }, 2, false},
        {"offset before the start of file", [](ImageBuilder& b) { b.trackOffset(2, -16); }, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder image;
        image.addSector(0, 0, 0, 1, 0, pattern(128, 9));
        // The change is applied after the sector is added and before build(), so it overrides the
        // sizes and offsets an ordinary image would have.
        c.setup(image);
        openAndSelect(image.build());

        Bytes data(256, sentinel);
        Bytes ids(16, sentinel);
        const int copied = readSector(c.track, 0, 0, 1, 0, data, 256);
        const int listed = reader.listSectorIds(c.track, ids.data(), 16);
        // Both calls must agree on whether the track is usable. For the listing the count is in
        // bytes, so one record gives 4: C, H, R and N. An unusable track gives 0 and leaves both
        // buffers alone.
        if (c.usable) {
            expectCopied(copied, data, pattern(128, 9));
            expectCopied(listed, ids, {0, 0, 1, 0});
        } else {
            expectCopied(copied, data, {});
            expectCopied(listed, ids, {});
        }
    }
}

// ---------------------------------------------------------------------------
// readSector

TEST_F(D88ReaderTest, ReadSectorFindsTheRecordByItsIds)
{
    // The ids asked for are C0 H0 R1 N0 and the capacity 2048 unless a row says otherwise.
    struct Case {
        // The defaults let a row name just what differs from the usual request. Designated
        // initializers must follow the order of these members, so moving one means reordering the
        // rows.
        const char* what;
        std::vector<PlacedRecord> records;
        Bytes tail = {};  // bytes after the image
        int c = 0;
        int h = 0;
        int r = 1;
        int n = 0;
        int capacity = 2048;
        Bytes expected = {};  // empty: nothing found
    };
    const Bytes a = pattern(128, 1);
    const Bytes b = pattern(256, 2);
    const Bytes c = pattern(1024, 3);
    // Ids are compared as whole ints: 256 cut to a byte would match 0, and 257 or -255 would match
    // 1. The walk obeys the count in the record it has just read, so counts 5, 2, 5 end it after
    // the second record and R3 is not found, while a match on the record that reaches its count
    // still succeeds. A count of 0 rejects even the record that carries it. A size field of 1024
    // over 300 bytes of file yields 300, or 200 when the capacity is 200.
    const std::vector<Case> cases = {
        {.what = "first record", .records = {{0, record(0, 0, 1, 0, a)}, {0, record(0, 0, 2, 0, b)}}, .expected = a},
        {.what = "skips records by their data size",
         .records = {{0, record(0, 0, 1, 3, pattern(100, 7))}, {0, record(0, 0, 2, 1, b)}, {0, record(1, 1, 9, 3, c)}},
         .c = 1, .h = 1, .r = 9, .n = 3, .expected = c},
        {.what = "first of duplicates", .records = {{0, record(2, 1, 5, 1, b)}, {0, record(2, 1, 5, 1, a)}},
         .c = 2, .h = 1, .r = 5, .n = 1, .expected = b},
        {.what = "other size code passed over", .records = {{0, record(0, 0, 1, 2, a)}, {0, record(0, 0, 1, 3, c)}},
         .n = 3, .expected = c},
        {.what = "only another size code", .records = {{0, record(0, 0, 1, 2, a)}}, .n = 3},
        {.what = "other cylinder", .records = {{0, record(1, 0, 1, 0, a)}}},
        {.what = "other head", .records = {{0, record(0, 1, 1, 0, a)}}},
        {.what = "other record", .records = {{0, record(0, 0, 2, 0, a)}}},
        {.what = "cylinder 256", .records = {{0, record(0, 0, 1, 0, a)}}, .c = 256},
        {.what = "head 256", .records = {{0, record(0, 0, 1, 0, a)}}, .h = 256},
        {.what = "record 257", .records = {{0, record(0, 0, 1, 0, a)}}, .r = 257},
        {.what = "record -255", .records = {{0, record(0, 0, 1, 0, a)}}, .r = -255},
        {.what = "size code 256", .records = {{0, record(0, 0, 1, 0, a)}}, .n = 256},
        {.what = "sector count 0 before the match",
         .records = {{0, record(0, 0, 1, 0, a, 0)}, {0, record(0, 0, 2, 0, b)}}, .r = 2},
        {.what = "sector count 0 on the match",
         .records = {{0, record(0, 0, 1, 0, a)}, {0, record(0, 0, 2, 0, b, 0)}}, .r = 2},
        {.what = "sector count 1 ends the walk",
         .records = {{0, record(0, 0, 1, 0, a, 1)}, {0, record(0, 0, 2, 0, b)}}, .r = 2},
        {.what = "sector count of the record just read",
         .records = {{0, record(0, 0, 1, 0, a, 5)}, {0, record(0, 0, 2, 0, a, 2)}, {0, record(0, 0, 3, 0, b, 5)}},
         .r = 3},
        {.what = "sector count reached on the match",
         .records = {{0, record(0, 0, 1, 0, a, 2)}, {0, record(0, 0, 2, 0, b, 2)}}, .r = 2, .expected = b},
        {.what = "a large sector count walks on into the next track",
         .records = {{0, record(0, 0, 1, 0, a, 9)}, {0, record(0, 0, 2, 0, a, 9)}, {1, record(0, 1, 1, 0, b)}},
         .h = 1, .expected = b},
        {.what = "a large sector count walks on to the end of file",
         .records = {{0, record(0, 0, 1, 0, a, 9)}, {0, record(0, 0, 2, 0, a, 9)}}, .r = 3},
        {.what = "data size 0", .records = {{0, record(0, 0, 1, 0, {})}}},
        {.what = "capacity below the data size", .records = {{0, record(0, 0, 1, 1, b)}}, .n = 1, .capacity = 100,
         .expected = Bytes(b.begin(), b.begin() + 100)},
        {.what = "capacity 0", .records = {{0, record(0, 0, 1, 0, a)}}, .capacity = 0},
        {.what = "negative capacity", .records = {{0, record(0, 0, 1, 0, a)}}, .capacity = -1},
        {.what = "data size past the end of file", .records = {{0, record(0, 0, 1, 3, pattern(300, 4), 1, 1024)}},
         .n = 3, .expected = pattern(300, 4)},
        {.what = "data past the end of file and capacity below it",
         .records = {{0, record(0, 0, 1, 3, pattern(300, 4), 1, 1024)}}, .n = 3, .capacity = 200,
         .expected = pattern(200, 4)},
        {.what = "header cut off by the end of file", .records = {{0, record(0, 0, 1, 0, a, 2)}},
         .tail = {0, 0, 2, 0, 2, 0, 0, 0}, .r = 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        openAndSelect(joinImages({imageWith(k.records), k.tail}));
        // Guards the setup: the 8-byte tail is too short for an image header and must not turn
        // into a second image. It is also half of a 16-byte record header, which is what the last
        // row needs.
        ASSERT_EQ(reader.imageCount(), 1);
        // The 64 bytes beyond the largest capacity catch a copy that runs over it.
        Bytes buffer(2048 + 64, sentinel);
        expectCopied(readSector(0, k.c, k.h, k.r, k.n, buffer, k.capacity), buffer, k.expected);
    }
}

// ---------------------------------------------------------------------------
// readSectors

TEST_F(D88ReaderTest, ReadSectorsRunsOverTrackSidesInOrder)
{
    // Sectors R1 ... R5 of 1024 bytes on tracks 2 ... 5 (C1 H0, C1 H1,
    // C2 H0, C2 H1), each with its own contents.
    ImageBuilder image;
    image.formatTracks(2, 5, 5, 3);
    for (int track = 2; track <= 5; ++track) {
        for (int r = 1; r <= 5; ++r) {
            // R stays below 16, so track * 16 + R differs for every sector and a wrong step cannot
            // go unnoticed.
            fillSector(image, {track, track / 2, track % 2, r, 3}, static_cast<unsigned>(track * 16 + r));
        }
    }
    // Written out by hand so that the expected order does not come from the stepping rule under
    // test. The run starts at R2 and ends at R4, with two full sides between: 4 + 5 + 5 + 4 = 18
    // sectors.
    const SectorAddress run[] = {
        {2, 1, 0, 2, 3}, {2, 1, 0, 3, 3}, {2, 1, 0, 4, 3}, {2, 1, 0, 5, 3},
        {3, 1, 1, 1, 3}, {3, 1, 1, 2, 3}, {3, 1, 1, 3, 3}, {3, 1, 1, 4, 3}, {3, 1, 1, 5, 3},
        {4, 2, 0, 1, 3}, {4, 2, 0, 2, 3}, {4, 2, 0, 3, 3}, {4, 2, 0, 4, 3}, {4, 2, 0, 5, 3},
        {5, 2, 1, 1, 3}, {5, 2, 1, 2, 3}, {5, 2, 1, 3, 3}, {5, 2, 1, 4, 3},
    };
    Bytes expected;
    for (const SectorAddress& at : run) {
        append(expected, pattern(1024, static_cast<unsigned>(at.track * 16 + at.r)));
    }
    ASSERT_EQ(expected.size(), 18432u);
    openAndSelect(image.build());

    // R5 must be the end of the range for the reader to go on with R1 of the next side. With the
    // default end of 16 it would ask for R6 on track 2, which is not there, and stop after four
    // sectors.
    reader.setSectorRange(1, 5);
    Bytes buffer(18432 + 64, sentinel);
    expectCopied(reader.readSectors(2, 1, 0, 2, 3, buffer.data(), 18432), buffer, expected);
}

TEST_F(D88ReaderTest, ReadSectorsFollowsTheSectorRange)
{
    struct Case {
        const char* what;
        std::optional<std::pair<int, int>> range;  // none: as constructed
        SectorAddress start;
        int sectors;
    };
    // Each start is close to the end of its range, so every run crosses to another side. The
    // default range gives R15 and R16, then R1 and R2 of track 1. Range 3 to 4 gives R4, then R3
    // and R4 on each of two tracks. Range 0 to 2 starts on head 1 and so also moves to the next
    // cylinder.
    const std::vector<Case> cases = {
        {"default range 1 ... 16", std::nullopt, {0, 0, 0, 15, 1}, 4},
        {"range starting above 1", std::pair{3, 4}, {0, 0, 0, 4, 1}, 5},
        {"range starting at 0", std::pair{0, 2}, {1, 0, 1, 1, 1}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int first = c.range ? c.range->first : 1;
        const int last = c.range ? c.range->second : 16;
        // Every track holds R0 ... R16, so a step to the wrong id finds a
        // sector with other contents.
        ImageBuilder image;
        for (int track = 0; track < 4; ++track) {
            for (int r = 0; r <= 16; ++r) {
                image.addSector(track, track / 2, track % 2, r, 1, pattern(256, static_cast<unsigned>(track * 17 + r)));
            }
        }
        Bytes expected;
        SectorAddress at = c.start;
        for (int i = 0; i < c.sectors; ++i) {
            append(expected, pattern(256, static_cast<unsigned>(at.track * 17 + at.r)));
            if (at.r == last) {
                ++at.track;
                // The cylinder takes the old head value, so this must come before the head is
                // flipped. Leaving C0 H0 leads to C0 H1, and leaving C0 H1 leads to C1 H0.
                at.c += at.h;
                at.h ^= 1;
                at.r = first;
            } else {
                ++at.r;
            }
        }
        // A reader of its own, so that the default range is the constructed one.
        D88Reader sectorReader;
        ASSERT_TRUE(sectorReader.open(writeFile(image.build()).c_str()));
        ASSERT_TRUE(sectorReader.selectImage(0));
        if (c.range) {
            sectorReader.setSectorRange(c.range->first, c.range->second);
        }
        // The longest run is 6 * 256 = 1536 bytes, which leaves at least 512 sentinel bytes behind
        // each one.
        Bytes buffer(256 * 8, sentinel);
        const SectorAddress& s = c.start;
        expectCopied(sectorReader.readSectors(s.track, s.c, s.h, s.r, s.n, buffer.data(), 256 * c.sectors), buffer,
                     expected);
    }
}

TEST_F(D88ReaderTest, ReadSectorsStartingAboveTheRangeStaysOnTheTrack)
{
    // Track 0 holds R6 ... R8, and track 1 the R1 a step to the next side
    // would reach.
    ImageBuilder image;
    for (int r = 6; r <= 8; ++r) {
        image.addSector(0, 0, 0, r, 0, pattern(128, static_cast<unsigned>(r)));
    }
    image.addSector(1, 0, 1, 1, 0, pattern(128, 99));
    openAndSelect(image.build());
    // R6 is already above the end of the range, so counting upwards never meets R5 and the step to
    // track 1 is not taken. The run asks for R9, does not find it and ends with 3 * 128 = 384 of
    // the 640 bytes asked for.
    reader.setSectorRange(1, 5);

    Bytes expected;
    for (unsigned r = 6; r <= 8; ++r) {
        append(expected, pattern(128, r));
    }
    Bytes buffer(128 * 5, sentinel);
    expectCopied(reader.readSectors(0, 0, 0, 6, 0, buffer.data(), 128 * 5), buffer, expected);
}

TEST_F(D88ReaderTest, ReadSectorsStopsAfterTheLastTrack)
{
    ImageBuilder image;
    image.formatTracks(162, 163, 2, 0);
    Bytes expected;
    for (int track = 162; track <= 163; ++track) {
        for (int r = 1; r <= 2; ++r) {
            append(expected, fillSector(image, {track, track / 2, track % 2, r, 0}, static_cast<unsigned>(track + r)));
        }
    }
    openAndSelect(image.build());
    reader.setSectorRange(1, 2);

    // Room for six sectors where only four remain. After R2 of track 163 the next step would be
    // track 164, outside the table, so the run returns 512 bytes instead of 768.
    Bytes buffer(128 * 6, sentinel);
    expectCopied(reader.readSectors(162, 81, 0, 1, 0, buffer.data(), 128 * 6), buffer, expected);
}

TEST_F(D88ReaderTest, ReadSectorsCountsWholePiecesOnly)
{
    // Track 0 holds R1 ... R3 of 256 bytes, changed as each case says.
    struct Case {
        const char* what;
        std::function<void(ImageBuilder&)> change;
        int length;
        int returned;
        // Kept apart from the returned count because a sector that turns out short is copied but
        // not counted.
        Bytes written;  // the bytes in the buffer, counted or not
    };
    const Bytes r1 = pattern(256, 1);
    const Bytes r2 = pattern(256, 2);
    const Bytes r3 = pattern(256, 3);
    const auto joined = [](std::vector<Bytes> parts) { return joinImages(parts); };
    // With R2 cut to 100 bytes, 256 were wanted from it, so the call returns 256 although 356
    // bytes were written, and R3 is not tried. A length of 356 asks R2 for just 100 bytes and gets
    // them all, so there the partial sector counts. Renaming R2 to R9 ends the run at the gap,
    // again without trying R3.
    const std::vector<Case> cases = {
        {"whole run", [](ImageBuilder&) {}, 768, 768, joined({r1, r2, r3})},
        {"length ending inside a sector", [](ImageBuilder&) {}, 256 + 100, 356,
         joined({r1, Bytes(r2.begin(), r2.begin() + 100)})},
        {"length below one sector", [](ImageBuilder&) {}, 10, 10, Bytes(r1.begin(), r1.begin() + 10)},
        {"length past the last sector", [](ImageBuilder&) {}, 1024, 768, joined({r1, r2, r3})},
        {"short sector inside the run",
         [](ImageBuilder& b) { b.findSector(0, 0, 0, 2, 1)->data.resize(100); }, 768, 256,
         joined({r1, Bytes(r2.begin(), r2.begin() + 100)})},
        {"missing sector inside the run",
         [](ImageBuilder& b) { b.findSector(0, 0, 0, 2, 1)->r = 9; }, 768, 256, r1},
        {"length 0", [](ImageBuilder&) {}, 0, 0, {}},
        {"negative length", [](ImageBuilder&) {}, -256, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder image;
        image.addSector(0, 0, 0, 1, 1, r1);
        image.addSector(0, 0, 0, 2, 1, r2);
        image.addSector(0, 0, 0, 3, 1, r3);
        c.change(image);
        openAndSelect(image.build());

        Bytes buffer(1024 + 64, sentinel);
        // expectCopied() does not fit here, since it takes the returned count as the end of the
        // written bytes.
        EXPECT_EQ(reader.readSectors(0, 0, 0, 1, 1, buffer.data(), c.length), c.returned);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.written.size())), c.written);
        expectUntouchedFrom(buffer, c.written.size());
    }
}

TEST_F(D88ReaderTest, ReadSectorsTakesSizeCodesZeroToTwentyThree)
{
    struct Case {
        int n;
        int returned;
    };
    // A sector has 128 << N bytes. N = 23 gives 2^30, which fits an int, while N = 24 would give
    // 2^31, which does not. A negative shift has no meaning either.
    const Case cases[] = {{-1, 0}, {0, 100}, {23, 100}, {24, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // A record with the size code as its N byte and 100 bytes of data.
        openAndSelect(imageWith({{0, record(0, 0, 1, c.n & 0xFF, pattern(100, 6))}}));
        Bytes buffer(164, sentinel);
        const int returned = reader.readSectors(0, 0, 0, 1, c.n, buffer.data(), 100);
        // The record's 100 bytes are all that the length asks for, so an accepted code returns 100
        // even where its nominal sector size is huge. For 24 a record with that very N byte
        // exists, so the 0 comes from the limit on size codes and not from a failed search.
        expectCopied(returned, buffer, c.returned == 0 ? Bytes{} : pattern(100, 6));
    }
}

// ---------------------------------------------------------------------------
// listSectorIds

TEST_F(D88ReaderTest, ListSectorIdsWalksTheTrack)
{
    struct Case {
        const char* what;
        std::vector<PlacedRecord> records;
        Bytes tail;  // bytes after the image
        int capacity;
        Bytes expected;
    };
    const Bytes a = pattern(128, 1);
    // The data sizes differ so that each header is found only by honouring the size before it: the
    // headers lie at 688, 804 and 1076.
    const std::vector<PlacedRecord> three = {
        {0, record(0, 0, 1, 3, pattern(100, 2))},
        {0, record(1, 0, 2, 1, pattern(256, 3))},
        {0, record(0, 1, 9, 0, a)},
    };
    const Bytes threeIds = {0, 0, 1, 3, 1, 0, 2, 1, 0, 1, 9, 0};
    // Entries are written whole: capacity 10 holds two of 4 bytes and returns 8, and capacity 3
    // holds none. A count of 0 ends the walk before its record is listed. Any other count is
    // checked after listing, so in the row that runs into the next track R7 still appears as the
    // third entry although its count is 1, and R8 does not.
    const std::vector<Case> cases = {
        {"every record", three, {}, 64, threeIds},
        {"capacity for exactly every record", three, {}, 12, threeIds},
        {"capacity 10", three, {}, 10, Bytes(threeIds.begin(), threeIds.begin() + 8)},
        {"capacity 3", three, {}, 3, {}},
        {"capacity 0", three, {}, 0, {}},
        {"negative capacity", three, {}, -4, {}},
        {"sector count 0 on the first record", {{0, record(0, 0, 1, 0, a, 0)}, {0, record(0, 0, 2, 0, a)}}, {},
         64, {}},
        {"sector count 0 on a later record", {{0, record(0, 0, 1, 0, a, 2)}, {0, record(0, 0, 2, 0, a, 0)}}, {},
         64, {0, 0, 1, 0}},
        {"sector count of the record just read",
         {{0, record(0, 0, 1, 0, a, 5)}, {0, record(0, 0, 2, 0, a, 2)}, {0, record(0, 0, 3, 0, a, 5)}}, {}, 64,
         {0, 0, 1, 0, 0, 0, 2, 0}},
        {"a large sector count walks on into the next track",
         {{0, record(0, 0, 1, 0, a, 3)}, {0, record(0, 0, 2, 0, a, 3)}, {1, record(0, 1, 7, 0, a, 1)},
          {1, record(0, 1, 8, 0, a, 1)}},
         {}, 64, {0, 0, 1, 0, 0, 0, 2, 0, 0, 1, 7, 0}},
        {"header cut off by the end of file", {{0, record(0, 0, 1, 0, a, 3)}}, {0, 0, 2, 0, 3, 0, 0, 0}, 64,
         {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openAndSelect(joinImages({imageWith(c.records), c.tail}));
        // The largest capacity is 64, so 16 sentinel bytes always lie beyond what the reader may
        // fill.
        Bytes ids(64 + 16, sentinel);
        expectCopied(reader.listSectorIds(0, ids.data(), c.capacity), ids, c.expected);
    }
}

}  // namespace
