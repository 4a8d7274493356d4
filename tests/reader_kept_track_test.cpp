// The reader keeps the track it walked last and looks long tracks up by
// sector ids: whatever the order of the calls, every result must be the one
// a walk from the track's first record gives, and a file opened again must
// be read afresh.
#include "reader/d88_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "testkit/d88_image_builder.h"
#include "testkit/kestrel_disks.h"
#include "testkit/long_track_file.h"
#include "tests/reader_fixture.h"

namespace {

// The longest walk a track can have: its sector count is 16 bits.
constexpr int longestWalk = D88Reader::maxTrackRecords;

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
        if (at < 0 || at + 16 > static_cast<std::int64_t>(file.size())) {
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

class ReaderKeptTrack : public ReaderFixture {};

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
        D88SectorRecord idsOfRecord;
        idsOfRecord.c = file[at];
        idsOfRecord.h = file[at + 1];
        idsOfRecord.r = file[at + 2];
        idsOfRecord.n = file[at + 3];
        wanted.push_back(idsOfRecord);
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
        ASSERT_TRUE(reader.open(writeFile(file).c_str()));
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
    ASSERT_TRUE(reader.open(writeFile(file).c_str()));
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

TEST_F(ReaderKeptTrack, PastItsLimitTheIndexDropsTheOldestAndStaysRight)
{
    // One chain of records of no data, each with ids of its own and a count
    // that ends a walk after 4,000 records; 164 tracks start along it, 121
    // records apart, read in an order that jumps about, so that each walk
    // meets records read long before. The kept records' limit holds about
    // a third of the chain.
    constexpr int records = 20000;
    constexpr int walk = 4000;
    constexpr int spacing = 121;
    ImageBuilder image;
    for (int i = 0; i < records; ++i) {
        SectorRecord record;
        record.c = static_cast<std::uint8_t>(i >> 8);
        record.r = static_cast<std::uint8_t>(i);
        record.n = 0;
        record.sectorCount = walk;
        image.addSector(0, record);
    }
    Bytes file = image.build();
    const auto startOf = [](int track) { return track * 67 % D88Reader::maxTracks * spacing; };
    for (int track = 0; track < D88Reader::maxTracks; ++track) {
        setTrackEntry(file, track, ImageBuilder::headerSize + 16 * startOf(track));
    }
    constexpr std::size_t limit = std::size_t{128} << 10;
    reader.setKeptBytesLimit(limit);
    ASSERT_TRUE(reader.open(writeFile(file).c_str()));
    ASSERT_TRUE(reader.selectImage(0));
    const auto offsetOf = [](int i) { return ImageBuilder::headerSize + 16 * std::int64_t{i}; };
    for (int round = 0; round < 2; ++round) {
        for (int track = 0; track < D88Reader::maxTracks; ++track) {
            SCOPED_TRACE("track " + std::to_string(track));
            const int start = startOf(track);
            const int length = std::min(walk, records - start);
            ASSERT_EQ(reader.walkLength(track), length);
            EXPECT_LE(reader.keptRecordBytes(), limit);
            // Not all dropped at once: the runs read last stay.
            EXPECT_GE(reader.keptRecordBytes(), limit / 8);
            std::uint8_t data[4];
            const int last = start + length - 1;
            const int inside[] = {start, start + length / 2, last};
            for (const int i : inside) {
                ASSERT_EQ(reader.readSector(track, i >> 8, 0, i & 0xFF, 0, data, sizeof data), 0);
                ASSERT_NE(reader.lastFoundRecord(), nullptr) << "record " << i;
                EXPECT_EQ(reader.lastFoundRecord()->fileOffset, offsetOf(i));
            }
            // Just before the walk and just past its end: not in it.
            for (const int i : {start - 1, last + 1}) {
                if (i >= 0 && i < records) {
                    (void)reader.readSector(track, i >> 8, 0, i & 0xFF, 0, data, sizeof data);
                    EXPECT_EQ(reader.lastFoundRecord(), nullptr) << "record " << i;
                }
            }
            D88SectorRecord listed[3];
            ASSERT_EQ(reader.listSectorRecords(track, length - 2, listed, 3), 2);
            EXPECT_EQ(listed[0].fileOffset, offsetOf(last - 1));
            EXPECT_EQ(listed[1].r, last & 0xFF);
            EXPECT_LE(reader.keptRecordBytes(), limit);
        }
    }
    EXPECT_FALSE(reader.readFailed());
}

TEST_F(ReaderKeptTrack, ImagesSharingATrackReadItAlike)
{
    // Every image's entries, negative ones included, lead to one track.
    constexpr int images = 4;
    ASSERT_TRUE(reader.open(writeFile(d88test::longTrackFile(400, images)).c_str()));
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
    const std::string path = writeFile(file(1));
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

// The whole reader as the plain walk over a file's bytes has it: images
// found by their disk sizes, each call walking its track from the first
// record afresh.
class ReferenceReader {
public:
    explicit ReferenceReader(const Bytes& bytes) : file(bytes)
    {
        std::int64_t offset = 0;
        while (images.size() < D88Reader::maxImages && offset >= 0 && offset <= INT32_MAX
               && offset + D88Reader::headerSize <= static_cast<std::int64_t>(file.size())) {
            images.push_back(offset);
            offset += le32(offset + 0x1C);
        }
    }

    int imageCount() const { return static_cast<int>(images.size()); }

    bool selectImage(int image)
    {
        current = -1;
        base = -1;
        diskSize = 0;
        found = false;
        walks.clear();
        chains.clear();
        if (image < 0 || image >= imageCount()) {
            return false;  // the track table stays, and leads nowhere
        }
        current = image;
        base = images[static_cast<std::size_t>(image)];
        diskSize = le32(base + 0x1C);
        for (int track = 0; track < D88Reader::maxTracks; ++track) {
            table[static_cast<std::size_t>(track)] = le32(base + 0x20 + 4 * track);
        }
        return true;
    }

    int writeProtection() const { return current < 0 ? -1 : file[static_cast<std::size_t>(base) + 0x1A]; }

    const std::vector<D88SectorRecord>& walk(int track)
    {
        const auto kept = walks.find(track);
        if (kept != walks.end()) {
            return kept->second;
        }
        std::vector<D88SectorRecord>& walk = walks[track];
        if (track >= 0 && track < D88Reader::maxTracks) {
            const std::int32_t offset = table[static_cast<std::size_t>(track)];
            if (offset != 0 && offset <= diskSize) {
                walk = referenceWalk(file, base + offset);
            }
        }
        return walk;
    }

    // The records that follow one another from the track's first, past the
    // end of its walk too.
    const std::vector<std::int64_t>& chain(int track)
    {
        const auto kept = chains.find(track);
        if (kept != chains.end()) {
            return kept->second;
        }
        std::vector<std::int64_t>& chain = chains[track];
        if (track >= 0 && track < D88Reader::maxTracks) {
            const std::int32_t offset = table[static_cast<std::size_t>(track)];
            if (offset != 0 && offset <= diskSize && base + offset >= 0) {
                chain = chainOffsets(file, base + offset);
            }
        }
        return chain;
    }

    int readSector(int track, int c, int h, int r, int n, std::uint8_t* dest, int capacity)
    {
        found = false;
        for (const D88SectorRecord& record : walk(track)) {
            if (record.c == c && record.h == h && record.r == r && record.n == n) {
                found = true;
                last = record;
                const std::int64_t from = record.fileOffset + 16;
                const std::int64_t to =
                    std::min<std::int64_t>(from + std::min(record.dataSize, capacity), static_cast<std::int64_t>(file.size()));
                if (to <= from) {
                    return 0;
                }
                std::copy(file.begin() + from, file.begin() + to, dest);
                return static_cast<int>(to - from);
            }
        }
        return 0;
    }

    int readSectors(int track, int c, int h, int r, int n, std::uint8_t* dest, int length)
    {
        if (n < 0 || n > 23) {
            return 0;
        }
        int total = 0;
        SectorAddress at{track, c, h, r, n};
        while (total < length) {
            const int piece = std::min(128 << n, length - total);
            if (readSector(at.track, at.c, at.h, at.r, at.n, dest + total, piece) < piece) {
                return total;
            }
            total += piece;
            at = d88test::nextInRun(at, firstId, lastId);
        }
        return total;
    }

    const D88SectorRecord* lastFoundRecord() const { return found ? &last : nullptr; }

    int firstId = 1;
    int lastId = 16;

private:
    std::int32_t le32(std::int64_t at) const
    {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) {
            value = value << 8 | file[static_cast<std::size_t>(at + i)];
        }
        return static_cast<std::int32_t>(value);
    }

    const Bytes& file;
    std::vector<std::int64_t> images;
    int current = -1;
    std::int64_t base = -1;
    std::int32_t diskSize = 0;
    std::array<std::int32_t, D88Reader::maxTracks> table{};
    std::map<int, std::vector<D88SectorRecord>> walks;
    std::map<int, std::vector<std::int64_t>> chains;
    bool found = false;
    D88SectorRecord last;
};

// A file of a few images whose records lie one after another, with track
// entries that point at records of any image (negative ones too), between
// records, or nowhere; counts that change along the chain, ids that repeat,
// records of no data, and now and then a file cut short.
Bytes randomFile(std::mt19937& random)
{
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    Bytes file;
    std::vector<std::int64_t> imageStarts;
    std::vector<std::int64_t> records;
    const int images = 1 + below(4);
    for (int image = 0; image < images; ++image) {
        imageStarts.push_back(static_cast<std::int64_t>(file.size()));
        file.resize(file.size() + D88Reader::headerSize);
        file[imageStarts.back() + 0x1A] = static_cast<std::uint8_t>(below(3) == 0 ? 0x10 : 0);
        const int length = std::array{0, 3, 20, 70, 300, 300, 1500}[static_cast<std::size_t>(below(7))];
        const int countKind = std::array{0, 1, 2, 3, 3, 4}[static_cast<std::size_t>(below(6))];
        const int rIds = 1 + below(30);
        // Ids that repeat, or a record's own, so that a record past a
        // walk's end is found only by a walk that runs too far.
        const bool ownIds = below(3) == 0;
        for (int i = 0; i < length; ++i) {
            records.push_back(static_cast<std::int64_t>(file.size()));
            int count = 0;
            switch (countKind) {
            case 0: count = length; break;
            case 1: count = 1 + below(length + 10); break;
            case 2: count = 65535; break;
            case 3: count = length - i; break;  // each start's walk ends elsewhere
            default: count = below(8) == 0 ? 1 + below(40) : length + 5; break;
            }
            if (below(300) == 0) {
                count = 0;
            }
            const int size = std::array{0, 0, 1, 7, 16, 128, 256, 1 + below(700)}[static_cast<std::size_t>(below(8))];
            const std::uint8_t header[16] = {static_cast<std::uint8_t>(ownIds ? i >> 8 : below(2)),
                                             static_cast<std::uint8_t>(ownIds ? image : below(2)),
                                             static_cast<std::uint8_t>(ownIds             ? i
                                                                       : below(8) == 0 ? below(256)
                                                                                       : 1 + below(rIds)),
                                             static_cast<std::uint8_t>(below(4) == 0 ? below(4) : 1),
                                             static_cast<std::uint8_t>(count),
                                             static_cast<std::uint8_t>(count >> 8),
                                             static_cast<std::uint8_t>(below(2) * 0x40),
                                             static_cast<std::uint8_t>(below(2) * 0x10),
                                             static_cast<std::uint8_t>(below(256)),
                                             0, 0, 0, 0, 0,
                                             static_cast<std::uint8_t>(size),
                                             static_cast<std::uint8_t>(size >> 8)};
            file.insert(file.end(), header, header + 16);
            for (int b = 0; b < size; ++b) {
                file.push_back(static_cast<std::uint8_t>(random()));
            }
        }
    }
    const auto put32 = [&](std::int64_t at, std::int64_t value) {
        for (int i = 0; i < 4; ++i) {
            file[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    const auto fileSize = static_cast<std::int64_t>(file.size());
    for (std::size_t image = 0; image < imageStarts.size(); ++image) {
        const std::int64_t base = imageStarts[image];
        const std::int64_t next = image + 1 < imageStarts.size() ? imageStarts[image + 1] : fileSize;
        put32(base + 0x1C, below(10) == 0 ? below(static_cast<int>(fileSize)) - base : next - base);
        for (int track = 0; track < D88Reader::maxTracks; ++track) {
            std::int64_t offset = 0;
            const int kind = below(20);
            if (kind < 9 && !records.empty()) {
                offset = records[static_cast<std::size_t>(below(static_cast<int>(records.size())))] - base;
            } else if (kind < 11) {
                offset = below(static_cast<int>(fileSize)) - base;
            } else if (kind < 12) {
                offset = INT32_MIN + below(1000);
            }
            put32(base + 0x20 + 4 * track, offset);
        }
    }
    if (below(4) == 0) {
        file.resize(static_cast<std::size_t>(below(static_cast<int>(file.size()) + 1)));
    }
    return file;
}

// Chains of records interleaved in the same bytes: chain k's record i lies
// at 16 k + stride i, so that each record's data holds the other chains'
// headers. Now and then a record's data size leads into another chain, so
// that chains merge, and the tracks start anywhere along them: walks that
// run into records other walks read first, at their first record or
// inside.
Bytes interleavedFile(std::mt19937& random)
{
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const int chains = 1 + below(6);
    const int stride = 16 * chains;
    const int length = std::array{5, 40, 300, 2000}[static_cast<std::size_t>(below(4))];
    Bytes file(D88Reader::headerSize + static_cast<std::size_t>(stride) * static_cast<std::size_t>(length + 2), 0);
    std::vector<std::int64_t> records;
    for (int i = 0; i < length; ++i) {
        for (int k = 0; k < chains; ++k) {
            const std::int64_t at = D88Reader::headerSize + std::int64_t{stride} * i + 16 * k;
            records.push_back(at);
            std::uint8_t* h = file.data() + at;
            h[0] = static_cast<std::uint8_t>(below(2));
            h[1] = static_cast<std::uint8_t>(below(2));
            h[2] = static_cast<std::uint8_t>(1 + below(12));
            h[3] = 1;
            const int count = below(3) == 0 ? 1 + below(length + 5) : 65535;
            h[4] = static_cast<std::uint8_t>(count);
            h[5] = static_cast<std::uint8_t>(count >> 8);
            h[8] = static_cast<std::uint8_t>(below(4) == 0 ? 0xB0 : 0);
            // Mostly the next record of the same chain; at times one of
            // another chain, later or in the same stride.
            int size = stride - 16;
            if (below(10) == 0) {
                size += 16 * (below(2 * chains) - k);
                size = std::max(size, 0);
            }
            h[14] = static_cast<std::uint8_t>(size);
            h[15] = static_cast<std::uint8_t>(size >> 8);
        }
    }
    const std::int64_t fileSize = static_cast<std::int64_t>(file.size());
    for (int i = 0; i < 4; ++i) {
        file[0x1C + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(fileSize >> (8 * i));
    }
    for (int track = 0; track < D88Reader::maxTracks; ++track) {
        const std::int64_t offset =
            below(12) == 0 ? 0 : records[static_cast<std::size_t>(below(static_cast<int>(records.size())))];
        for (int i = 0; i < 4; ++i) {
            file[0x20 + 4 * static_cast<std::size_t>(track) + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(offset >> (8 * i));
        }
    }
    return file;
}

// Random calls in random order on random files, every result against the
// plain walk's: the kept records, what is dropped of them, the window and
// the sorted lookup must not change any of them.
TEST_F(ReaderKeptTrack, RandomCallsOnRandomFilesGiveThePlainWalksResults)
{
    std::mt19937 random(20261222);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    constexpr int files = 50;
    constexpr int callsPerFile = 400;
    for (int f = 0; f < files; ++f) {
        SCOPED_TRACE("file " + std::to_string(f));
        const Bytes file = f % 2 == 0 ? randomFile(random) : interleavedFile(random);
        const std::string path = writeFile(file);
        ReferenceReader expected(file);
        // Every fourth file with room for a few hundred records only, so
        // that they are dropped and read again all the time.
        reader.setKeptBytesLimit(f % 4 == 3 ? std::size_t{24} << 10 : D88Reader::keptBytesLimit);
        ASSERT_TRUE(reader.open(path.c_str()));
        ASSERT_EQ(reader.imageCount(), expected.imageCount());
        int image = below(std::max(1, expected.imageCount()));
        ASSERT_EQ(reader.selectImage(image), expected.selectImage(image));
        reader.setSectorRange(expected.firstId, expected.lastId);
        std::vector<std::uint8_t> got(5000);
        std::vector<std::uint8_t> wanted(5000);
        std::vector<D88SectorRecord> gotRecords(1600);
        std::vector<D88SectorRecord> wantedRecords(1600);
        for (int call = 0; call < callsPerFile; ++call) {
            SCOPED_TRACE("call " + std::to_string(call));
            const int track = below(30) == 0 ? below(200) - 20 : below(D88Reader::maxTracks);
            const std::vector<D88SectorRecord>& walk = expected.walk(track);
            // Mostly ids of records of this walk or of records that follow
            // it, else of none.
            const std::vector<std::int64_t>& chain = expected.chain(track);
            D88SectorRecord want;
            const int pick = below(7);
            if (!walk.empty() && pick < 3) {
                want = walk[static_cast<std::size_t>(below(static_cast<int>(walk.size())))];
            } else if (!chain.empty() && pick < 6) {
                // At times the record just past the walk's end.
                const std::size_t past = walk.size() < chain.size() && pick >= 4
                                             ? walk.size()
                                             : static_cast<std::size_t>(below(static_cast<int>(chain.size())));
                const std::int64_t at = chain[past];
                want.c = file[static_cast<std::size_t>(at)];
                want.h = file[static_cast<std::size_t>(at + 1)];
                want.r = file[static_cast<std::size_t>(at + 2)];
                want.n = file[static_cast<std::size_t>(at + 3)];
            } else {
                want.c = below(3);
                want.h = below(2);
                want.r = below(40);
                want.n = below(5);
            }
            std::fill(got.begin(), got.end(), 0xA5);
            std::fill(wanted.begin(), wanted.end(), 0xA5);
            const int kind = below(20);
            if (kind < 8) {
                const int capacity = std::array{-1, 0, 3, 128, 256, 5000}[static_cast<std::size_t>(below(6))];
                ASSERT_EQ(reader.readSector(track, want.c, want.h, want.r, want.n, got.data(), capacity),
                          expected.readSector(track, want.c, want.h, want.r, want.n, wanted.data(), capacity));
            } else if (kind < 12) {
                const int length = below(5000);
                ASSERT_EQ(reader.readSectors(track, want.c, want.h, want.r, want.n, got.data(), length),
                          expected.readSectors(track, want.c, want.h, want.r, want.n, wanted.data(), length));
            } else if (kind < 15) {
                const int capacity = below(4 * 1250 + 1);
                const auto& w = expected.walk(track);
                const int written = 4 * std::min(static_cast<int>(w.size()), capacity / 4);
                for (int i = 0; i < written / 4; ++i) {
                    const D88SectorRecord& record = w[static_cast<std::size_t>(i)];
                    const int ids[4] = {record.c, record.h, record.r, record.n};
                    for (int k = 0; k < 4; ++k) {
                        wanted[static_cast<std::size_t>(4 * i + k)] = static_cast<std::uint8_t>(ids[k]);
                    }
                }
                ASSERT_EQ(reader.listSectorIds(track, got.data(), capacity), written);
            } else if (kind < 18) {
                const int capacity = below(1601);
                const auto& w = expected.walk(track);
                // From the first record, or from a later step of the walk
                // (at times past its end).
                const int walkSize = static_cast<int>(w.size());
                const int first = below(3) == 0 ? 0 : below(walkSize + 3);
                const int stored = std::max(0, std::min(walkSize - first, capacity));
                std::fill(gotRecords.begin(), gotRecords.end(), D88SectorRecord{});
                std::fill(wantedRecords.begin(), wantedRecords.end(), D88SectorRecord{});
                if (stored > 0) {
                    std::copy(w.begin() + first, w.begin() + first + stored, wantedRecords.begin());
                }
                ASSERT_EQ(reader.walkLength(track), walkSize);
                ASSERT_EQ(first == 0 && below(2) == 0 ? reader.listSectorRecords(track, gotRecords.data(), capacity)
                                                      : reader.listSectorRecords(track, first, gotRecords.data(), capacity),
                          stored);
                for (int i = 0; i < capacity; ++i) {
                    ASSERT_TRUE(sameRecord(gotRecords[static_cast<std::size_t>(i)],
                                           wantedRecords[static_cast<std::size_t>(i)]))
                        << "record " << i;
                }
            } else if (kind < 19) {
                expected.firstId = below(4) == 0 ? below(40) : 1;
                expected.lastId = below(4) == 0 ? below(40) : 1 + below(20);
                reader.setSectorRange(expected.firstId, expected.lastId);
            } else {
                if (below(4) == 0) {
                    ASSERT_TRUE(reader.open(path.c_str()));
                }
                image = below(expected.imageCount() + 2) - 1;
                ASSERT_EQ(reader.selectImage(image), expected.selectImage(image));
            }
            ASSERT_EQ(got, wanted);
            const D88SectorRecord* found = reader.lastFoundRecord();
            const D88SectorRecord* expectedFound = expected.lastFoundRecord();
            ASSERT_EQ(found != nullptr, expectedFound != nullptr);
            if (found != nullptr) {
                ASSERT_TRUE(sameRecord(*found, *expectedFound));
            }
            ASSERT_EQ(reader.writeProtection(), expected.writeProtection());
            ASSERT_FALSE(reader.readFailed());
        }
    }
}

}  // namespace
