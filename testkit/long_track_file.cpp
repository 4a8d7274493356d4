/*
 * Makes D88 files in which the track tables of many images lead to the same long track. The
 * records that a master disk's reads ask for go behind junk records on track 0 of one image, and
 * the table entries of that image and of the bare headers after it are pointed there. The form
 * with several chains starts from the bytes of that one image, repeats its records and then
 * patches the header by hand. The plain form repeats a whole master disk.
 */
#include "testkit/long_track_file.h"

#include <algorithm>
#include <stdexcept>

#include "reader/d88_reader.h"
#include "testkit/kestrel_disks.h"

namespace d88test {

namespace {

// Ids that no read of the set asks for.
constexpr std::uint8_t junkId = 0xEE;

}  // namespace

// Worked out on the first call and kept; each caller gets a copy that it may change.
std::vector<SectorRecord> masterReadRecords()
{
    static const std::vector<SectorRecord> used = [] {
        std::vector<SectorRecord> records;
        ImageBuilder source = masterDisk(sampleProg(), sampleMasterFiles(), Layout::usedSectorsOnly);
        // Each pair is a run's first sector and its length. PROG's 18 sectors are its 18,432
        // bytes; the P run of 16 goes from track 13 R 1 to track 16 R 1, past the F region's start
        // at track 14 R 5.
        for (const auto& [start, count] : {std::pair{labelSector, 1}, {progStart, 18}, {masterPStart, 16},
                                           {masterFStart, 16}}) {
            for (const SectorAddress& at : sectorRun(start, count)) {
                // Regions overlap; each sector goes onto the track once.
                // Sectors the disk leaves out hold zeros, so that every read
                // is whole.
                SectorRecord* record = source.findSector(at.track, at.c, at.h, at.r, at.n);
                if (record == nullptr) {
                    record = &source.addSector(at.track, at.c, at.h, at.r, at.n, Bytes(1024, 0));
                }
                if (record->r != 0) {
                    records.push_back(*record);
                    record->r = 0;
                }
            }
        }
        return records;
    }();
    return used;
}

Bytes longTrackFile(int records, int images, int stagger)
{
    const std::vector<SectorRecord> used = masterReadRecords();
    const int junk = records - static_cast<int>(used.size());
    // The last track starts 163 * stagger records in, and that must still be a junk record, or its
    // walk would begin behind some of the records to be found. A stagger of 1 thus needs at least
    // 164 junk records, a stagger of 0 none.
    if (junk < 0 || records > D88Reader::maxTrackRecords || images < 1 || stagger < 0
        || static_cast<std::int64_t>(stagger) * (ImageBuilder::trackCount - 1) >= std::max(junk, 1)) {
        throw std::invalid_argument("long track: records or images out of range");
    }

    ImageBuilder first;
    first.name("LONG TRACK");
    for (int i = static_cast<int>(used.size()); i < records; ++i) {
        SectorRecord junkRecord;
        junkRecord.c = junkId;
        junkRecord.h = junkId;
        // R wraps round after 255; it is C, H and N that keep a junk record from answering a read.
        junkRecord.r = static_cast<std::uint8_t>(i);
        junkRecord.n = junkId;
        first.addSector(0, junkRecord);
    }
    for (const SectorRecord& record : used) {
        first.addSector(0, record);
    }
    // Every record claims the whole track (the builder's default count).
    // A junk record is a bare 16-byte header.
    constexpr std::int32_t trackStart = ImageBuilder::headerSize;
    // Counted from the start of image 0: with stagger 2, track 3 starts at 688 + 16 * 2 * 3 = 784.
    const auto trackAt = [&](int track) { return trackStart + 16 * stagger * track; };
    for (int track = 0; track < ImageBuilder::trackCount; ++track) {
        first.trackOffset(track, trackAt(track));
    }

    std::vector<Bytes> parts{first.build()};
    std::int64_t imageStart = static_cast<std::int64_t>(parts[0].size());
    for (int image = 1; image < images; ++image) {
        ImageBuilder bare;
        bare.name("BARE HEADER");
        for (int track = 0; track < ImageBuilder::trackCount; ++track) {
            // An offset counts from the start of its own image, so the way back grows by 688 with
            // each one. If image 0 has S bytes, the entry of track 0 is 688 - S in image 1 and -S
            // in image 2.
            bare.trackOffset(track, static_cast<std::int32_t>(trackAt(track) - imageStart));
        }
        parts.push_back(bare.build());
        imageStart += ImageBuilder::headerSize;
    }
    return joinImages(parts);
}

// With L bytes of records in the single track, copy c starts at 688 + c * (L + 16).
Bytes longTrackChainsFile(int records, int chains, int images)
{
    if (chains < 1) {
        throw std::invalid_argument("long track chains: chains out of range");
    }
    const Bytes single = longTrackFile(records, 1);
    const auto put32 = [](Bytes& bytes, std::size_t at, std::int64_t value) {
        for (std::size_t i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    constexpr std::size_t recordsStart = ImageBuilder::headerSize;
    Bytes first = single;
    std::vector<std::int64_t> starts{static_cast<std::int64_t>(recordsStart)};
    for (int chain = 1; chain < chains; ++chain) {
        first.insert(first.end(), 16, 0);  // a count of 0 ends the chain before
        starts.push_back(static_cast<std::int64_t>(first.size()));
        // Copied from `single`, since a vector's insert must not be given a range of that same
        // vector.
        first.insert(first.end(), single.begin() + recordsStart, single.end());
    }
    // The builder wrote the length of an image with one chain, so the size at 0x1C and the track
    // table from 0x20 on are written anew.
    put32(first, 0x1C, static_cast<std::int64_t>(first.size()));
    // With three chains, tracks 0, 3 and 6 start at copy 0, and tracks 1, 4 and 7 at copy 1.
    const auto startOf = [&](int track) { return starts[static_cast<std::size_t>(track % chains)]; };
    for (int track = 0; track < ImageBuilder::trackCount; ++track) {
        put32(first, 0x20 + 4 * static_cast<std::size_t>(track), startOf(track));
    }

    std::vector<Bytes> parts{first};
    std::int64_t imageStart = static_cast<std::int64_t>(first.size());
    for (int image = 1; image < images; ++image) {
        ImageBuilder bare;
        bare.name("BARE HEADER");
        for (int track = 0; track < ImageBuilder::trackCount; ++track) {
            bare.trackOffset(track, static_cast<std::int32_t>(startOf(track) - imageStart));
        }
        parts.push_back(bare.build());
        imageStart += ImageBuilder::headerSize;
    }
    return joinImages(parts);
}

Bytes masterDisksFile(int count)
{
    // The disk is built once and its bytes repeated, so the images are identical.
    const Bytes master = masterDisk(sampleProg(), sampleMasterFiles()).build();
    return joinImages(std::vector<Bytes>(static_cast<std::size_t>(count), master));
}

}  // namespace d88test
