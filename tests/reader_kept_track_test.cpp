// The reader keeps the track it walked last and looks long tracks up by
// sector ids: whatever the order of the calls, every result must be the one
// a walk from the track's first record gives, and a file opened again must
// be read afresh.
#include "reader/d88_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/d88_image_builder.h"
#include "testkit/kestrel_disks.h"
#include "testkit/long_track_file.h"
#include "tests/process_runner.h"

namespace {

// The longest walk a track can have: its sector count is 16 bits.
constexpr int longestWalk = 65535;

using d88test::Bytes;
using d88test::ImageBuilder;
using d88test::SectorRecord;
using d88test::pattern;

// The walk as the format has it, straight from the file's bytes: it ends
// at a header that is not there whole, at a sector count of 0, and after as
// many records as the count of the record just read.
std::vector<D88SectorRecord> referenceWalk(const Bytes& file, std::int64_t at)
{
    std::vector<D88SectorRecord> walk;
    for (int position = 0;; ++position) {
        if (at + 16 > static_cast<std::int64_t>(file.size())) {
            return walk;
        }
        const std::uint8_t* h = file.data() + at;
        D88SectorRecord record;
        record.c = h[0];
        record.h = h[1];
        record.r = h[2];
        record.n = h[3];
        record.sectorCount = h[4] | h[5] << 8;
        record.density = h[6];
        record.deleted = h[7];
        record.status = h[8];
        record.dataSize = h[14] | h[15] << 8;
        record.fileOffset = at;
        if (record.sectorCount == 0) {
            return walk;
        }
        walk.push_back(record);
        if (position + 1 >= record.sectorCount) {
            return walk;
        }
        at += 16 + record.dataSize;
    }
}

// What readSector gives by that walk: the first match's data, as far as the
// file holds it.
Bytes referenceRead(const Bytes& file, const std::vector<D88SectorRecord>& walk, const D88SectorRecord& want,
                    int capacity, const D88SectorRecord** found)
{
    *found = nullptr;
    for (const D88SectorRecord& record : walk) {
        if (record.c == want.c && record.h == want.h && record.r == want.r && record.n == want.n) {
            *found = &record;
            const std::int64_t from = record.fileOffset + 16;
            std::int64_t to = from + std::min(record.dataSize, capacity);
            to = std::min<std::int64_t>(to, static_cast<std::int64_t>(file.size()));
            return to > from ? Bytes(file.begin() + from, file.begin() + to) : Bytes{};
        }
    }
    return {};
}

bool sameRecord(const D88SectorRecord& a, const D88SectorRecord& b)
{
    return a.c == b.c && a.h == b.h && a.r == b.r && a.n == b.n && a.sectorCount == b.sectorCount
           && a.density == b.density && a.deleted == b.deleted && a.status == b.status && a.dataSize == b.dataSize
           && a.fileOffset == b.fileOffset;
}

SectorRecord idsRecord(int c, int r, std::size_t size, unsigned seed)
{
    SectorRecord record;
    record.c = static_cast<std::uint8_t>(c);
    record.h = static_cast<std::uint8_t>(seed & 1);
    record.r = static_cast<std::uint8_t>(r);
    record.n = 1;
    record.data = pattern(size, seed);
    record.status = static_cast<std::uint8_t>(seed);
    return record;
}

class ReaderKeptTrack : public ::testing::Test {
protected:
    std::string write(const Bytes& bytes)
    {
        const std::string path = (dir.path() / "disk.d88").string();
        d88test::writeFileBytes(path, bytes);
        return path;
    }

    d88test::ScratchDir dir;
    D88Reader reader;
};

// The offsets of the records that follow one another from `at`, whatever
// their counts say, as far as whole headers go and no count is 0.
std::vector<std::int64_t> chainOffsets(const Bytes& file, std::int64_t at)
{
    std::vector<std::int64_t> offsets;
    while (at + 16 <= static_cast<std::int64_t>(file.size()) && (file[at + 4] | file[at + 5] << 8) != 0) {
        offsets.push_back(at);
        at += 16 + (file[at + 14] | file[at + 15] << 8);
    }
    return offsets;
}

void setTrackEntry(Bytes& file, int track, std::int64_t offset)
{
    for (int i = 0; i < 4; ++i) {
        file[0x20 + 4 * track + i] = static_cast<std::uint8_t>(offset >> (8 * i));
    }
}

// Every result of the reader on one track against the walk from its start.
void expectTrackReadsAsWalked(D88Reader& reader, const Bytes& file, int track, std::int64_t start)
{
    SCOPED_TRACE("track " + std::to_string(track));
    const std::vector<D88SectorRecord> walk = referenceWalk(file, start);
    // A listing of one record first, so that a walk may start short.
    std::uint8_t ids[4 * 600];
    ASSERT_EQ(reader.listSectorIds(track, ids, 4), walk.empty() ? 0 : 4);

    // Every id of the records that follow one another from the image's
    // first track, whether this walk reaches them or not, and a few ids no
    // record has, with another track read in between, so that the kept
    // chain changes.
    std::vector<D88SectorRecord> wanted;
    for (const std::int64_t at : chainOffsets(file, ImageBuilder::headerSize)) {
        D88SectorRecord ids;
        ids.c = file[at];
        ids.h = file[at + 1];
        ids.r = file[at + 2];
        ids.n = file[at + 3];
        wanted.push_back(ids);
    }
    for (const int r : {25, 26, 200}) {
        D88SectorRecord absent;
        absent.r = r;
        absent.n = 1;
        wanted.push_back(absent);
    }
    for (std::size_t k = 0; k < wanted.size(); ++k) {
        const D88SectorRecord& want = wanted[k];
        for (const int capacity : {4, 1000}) {
            const D88SectorRecord* expected = nullptr;
            const Bytes data = referenceRead(file, walk, want, capacity, &expected);
            std::vector<std::uint8_t> buffer(1000, 0xFE);
            ASSERT_EQ(reader.readSector(track, want.c, want.h, want.r, want.n, buffer.data(), capacity),
                      static_cast<int>(data.size()))
                << "record " << k;
            ASSERT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(data.size())), data);
            const D88SectorRecord* found = reader.lastFoundRecord();
            ASSERT_EQ(found != nullptr, expected != nullptr) << "record " << k;
            if (found != nullptr) {
                ASSERT_TRUE(sameRecord(*found, *expected)) << "record " << k;
            }
        }
        if (k % 7 == 0) {
            std::uint8_t other[40];
            ASSERT_EQ(reader.readSector(1, 9, 1, 1, 1, other, sizeof other), 40);
        }
    }

    std::vector<D88SectorRecord> listed(walk.size() + 5);
    ASSERT_EQ(reader.listSectorRecords(track, listed.data(), static_cast<int>(listed.size())),
              static_cast<int>(walk.size()));
    for (std::size_t i = 0; i < walk.size(); ++i) {
        ASSERT_TRUE(sameRecord(listed[i], walk[i])) << "record " << i;
    }
    const int capacity = static_cast<int>(4 * walk.size() + 3);
    ASSERT_EQ(reader.listSectorIds(track, ids, capacity), static_cast<int>(4 * walk.size()));
    for (std::size_t i = 0; i < walk.size(); ++i) {
        ASSERT_EQ(ids[4 * i + 2], walk[i].r) << "record " << i;
    }
}

TEST_F(ReaderKeptTrack, EveryOrderOfCallsGivesTheWalksResults)
{
    struct Case {
        const char* what;
        int records;
        // Changes record i of track 0 before the image is built.
        void (*change)(int i, SectorRecord& record);
        Bytes tail;  // bytes after the image, where a walk may run on
    };
    const std::vector<Case> cases = {
        {"a short track", 5, [](int, SectorRecord&) {}, {}},
        {"a long track whose ids repeat: the first record wins", 300, [](int, SectorRecord&) {}, {}},
        {"a count of 0 part-way through",
         300, [](int i, SectorRecord& r) { r.sectorCount = static_cast<std::uint16_t>(i == 200 ? 0 : 300); }, {}},
        {"a record's own count ends the walk",
         300, [](int i, SectorRecord& r) { r.sectorCount = static_cast<std::uint16_t>(i == 150 ? 151 : 300); }, {}},
        {"a count that ends long walks from early records only", 300,
         [](int i, SectorRecord& r) {
             r.sectorCount = static_cast<std::uint16_t>(i == 250 ? 60 : 300);
             if (i > 250) {
                 r.r = static_cast<std::uint8_t>(100 + i - 250);  // ids of their own
             }
         },
         {}},
        {"counts that end walks from some records and not others",
         300, [](int i, SectorRecord& r) { r.sectorCount = static_cast<std::uint16_t>(40 + (i * 37) % 200); }, {}},
        {"a count beyond the track walks on into the tail",
         120, [](int, SectorRecord& r) { r.sectorCount = 500; }, {1, 0, 1, 1, 0xF4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0,
                                                                   1, 2, 3}},
        {"a data size beyond the end of the file",
         100, [](int i, SectorRecord& r) { if (i == 99) { r.dataSize = 60000; } }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder image;
        for (int i = 0; i < c.records; ++i) {
            // 50 ids on two cylinders, so that long tracks repeat them.
            SectorRecord record = idsRecord(i % 2, (i / 2) % 25, 8 + static_cast<std::size_t>(i % 5), i);
            c.change(i, record);
            image.addSector(0, record);
        }
        image.addSector(1, idsRecord(9, 1, 40, 7));
        Bytes file = image.build();
        // Tracks 2, 3 and 4 start at records that follow from track 0's
        // first: early, half-way and the last.
        const std::vector<std::int64_t> chain = chainOffsets(file, ImageBuilder::headerSize);
        const std::int64_t starts[] = {chain[1], chain[chain.size() / 2], chain.back()};
        for (int t = 0; t < 3; ++t) {
            setTrackEntry(file, 2 + t, starts[t]);
        }
        file.insert(file.end(), c.tail.begin(), c.tail.end());
        ASSERT_TRUE(reader.open(write(file).c_str()));
        ASSERT_TRUE(reader.selectImage(0));

        // Track 0 first, so that the others start inside its chain, then
        // the others in an order that starts before the chain read so far.
        expectTrackReadsAsWalked(reader, file, 0, ImageBuilder::headerSize);
        expectTrackReadsAsWalked(reader, file, 3, starts[1]);
        expectTrackReadsAsWalked(reader, file, 2, starts[0]);
        expectTrackReadsAsWalked(reader, file, 4, starts[2]);
        expectTrackReadsAsWalked(reader, file, 0, ImageBuilder::headerSize);
        EXPECT_FALSE(reader.readFailed());
    }
}

TEST_F(ReaderKeptTrack, AWalkLongerThanTheKeptChainIsWalkedWhole)
{
    // Records of no data, each claiming the most a track can hold: the
    // chain from track 0 is full before the walk from track 2, ten records
    // on, has ended.
    constexpr int records = longestWalk + 20;
    ImageBuilder image;
    for (int i = 0; i < records; ++i) {
        SectorRecord record;
        record.c = static_cast<std::uint8_t>(i >> 8);
        record.r = static_cast<std::uint8_t>(i);
        record.sectorCount = 65535;
        image.addSector(0, record);
    }
    Bytes file = image.build();
    setTrackEntry(file, 2, ImageBuilder::headerSize + 16 * 10);
    ASSERT_TRUE(reader.open(write(file).c_str()));
    ASSERT_TRUE(reader.selectImage(0));
    std::uint8_t buffer[4];
    // Track 0's walk ends at record 65,534; track 2's at record 65,544.
    const int last = longestWalk - 1;
    ASSERT_EQ(reader.readSector(0, last >> 8, 0, last & 0xFF, 3, buffer, sizeof buffer), 0);
    ASSERT_NE(reader.lastFoundRecord(), nullptr);
    ASSERT_EQ(reader.readSector(0, (last + 1) >> 8, 0, (last + 1) & 0xFF, 3, buffer, sizeof buffer), 0);
    EXPECT_EQ(reader.lastFoundRecord(), nullptr);
    // Records past 65,535 repeat the ids of the first ones, which lie
    // before track 2's start.
    const int beyond = last + 10;
    ASSERT_EQ(reader.readSector(2, (beyond >> 8) & 0xFF, 0, beyond & 0xFF, 3, buffer, sizeof buffer), 0);
    ASSERT_NE(reader.lastFoundRecord(), nullptr);
    EXPECT_EQ(reader.lastFoundRecord()->fileOffset, ImageBuilder::headerSize + 16 * beyond);
    ASSERT_EQ(reader.readSector(2, ((beyond + 1) >> 8) & 0xFF, 0, (beyond + 1) & 0xFF, 3, buffer, sizeof buffer), 0);
    EXPECT_EQ(reader.lastFoundRecord(), nullptr);

    // The same for the listings, after track 0's chain is kept again.
    std::vector<D88SectorRecord> listed(records);
    ASSERT_EQ(reader.listSectorRecords(0, listed.data(), records), longestWalk);
    ASSERT_EQ(reader.listSectorRecords(2, listed.data(), records), longestWalk);
    EXPECT_EQ(listed[0].fileOffset, ImageBuilder::headerSize + 16 * 10);
    EXPECT_EQ(listed[longestWalk - 1].fileOffset, ImageBuilder::headerSize + 16 * beyond);
}

TEST_F(ReaderKeptTrack, ImagesSharingATrackReadItAlike)
{
    // Every image's entries, negative ones included, lead to one track.
    constexpr int images = 4;
    ASSERT_TRUE(reader.open(write(d88test::longTrackFile(400, images)).c_str()));
    ASSERT_EQ(reader.imageCount(), images);
    const Bytes prog = d88test::sampleProg();
    std::vector<std::uint8_t> first(4 * 400);
    for (int image = 0; image < images; ++image) {
        SCOPED_TRACE(image);
        ASSERT_TRUE(reader.selectImage(image));
        reader.setSectorRange(1, 5);
        std::vector<std::uint8_t> buffer(prog.size());
        const SectorAddress at = d88test::progStart;
        ASSERT_EQ(reader.readSectors(at.track, at.c, at.h, at.r, at.n, buffer.data(), static_cast<int>(buffer.size())),
                  static_cast<int>(prog.size()));
        EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), prog);

        std::vector<std::uint8_t> ids(4 * 400);
        ASSERT_EQ(reader.listSectorIds(image * 40, ids.data(), static_cast<int>(ids.size())), 4 * 400);
        if (image == 0) {
            first = ids;
        }
        EXPECT_EQ(ids, first);
    }
}

TEST_F(ReaderKeptTrack, AFileOpenedAgainIsReadAfresh)
{
    // Two files of one layout, a long track at the same place in each, with
    // other ids and other data.
    const auto file = [](unsigned seed) {
        ImageBuilder image;
        for (int i = 0; i < 200; ++i) {
            image.addSector(0, idsRecord(0, (i + static_cast<int>(seed)) % 256, 16, seed + i));
        }
        return image.build();
    };
    const std::string path = write(file(1));
    std::uint8_t buffer[16];
    std::uint8_t ids[4];
    ASSERT_TRUE(reader.open(path.c_str()));
    ASSERT_TRUE(reader.selectImage(0));
    ASSERT_EQ(reader.readSector(0, 0, 0, 10, 1, buffer, sizeof buffer), 16);
    EXPECT_EQ(Bytes(buffer, buffer + 16), pattern(16, 1 + 9));

    for (const bool closeFirst : {false, true}) {
        SCOPED_TRACE(closeFirst ? "closed first" : "opened over the open file");
        const unsigned seed = closeFirst ? 3 : 2;
        d88test::writeFileBytes(path, file(seed));
        if (closeFirst) {
            reader.close();
        }
        ASSERT_TRUE(reader.open(path.c_str()));
        ASSERT_TRUE(reader.selectImage(0));
        // Record i has R (i + seed) % 256, H (i + seed) % 2 and data
        // pattern(16, seed + i).
        const int i = 10 - static_cast<int>(seed);
        ASSERT_EQ(reader.readSector(0, 0, 0, 10, 1, buffer, sizeof buffer), 16);
        EXPECT_EQ(Bytes(buffer, buffer + 16), pattern(16, seed + static_cast<unsigned>(i)));
        ASSERT_EQ(reader.listSectorIds(0, ids, sizeof ids), 4);
        EXPECT_EQ(ids[2], seed);
    }
}

}  // namespace
