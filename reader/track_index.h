#pragma once

#include <cstdint>
#include <memory>

#include "reader/d88_reader.h"

// The records of the track a reader walked last, in walk order, and where
// the track starts in the file. The walk is taken only as far as the
// reader's calls have needed; a track walked to its end can be searched by
// sector ids without walking it again.
//
// A walk ends at a record whose sector count is 0 (not kept), at a header
// that cannot be read whole, and once it holds as many records as the count
// of the record just kept says the track has. The count is a 16-bit field,
// so no walk holds more than maxRecords records: that bounds the storage,
// allocated once for the reader's life.
class TrackIndex {
public:
    static constexpr int maxRecords = 65535;
    // No match, for find and lookup.
    static constexpr int none = -1;

    // Allocates the storage, without throwing; false when there is none.
    bool allocate() noexcept;
    // Forgets the track; nothing is held until the next start.
    void drop();
    // Whether the walk from this file offset is the one held.
    bool holds(std::int64_t trackStart) const;
    // Starts holding the walk from this file offset, with no record yet.
    void start(std::int64_t trackStart);

    bool ended() const;
    int size() const;
    // Where the next record's header is to be read.
    std::int64_t nextOffset() const;
    // Keeps the record whose header was read at nextOffset(); false when the
    // walk had already ended or ends without it (a sector count of 0).
    bool append(const D88SectorRecord& record);
    // The walk cannot go on: a header could not be read whole.
    void end();

    D88SectorRecord record(int position) const;
    // The four ids of a record in one number, for comparing; ids outside
    // 0 ... 255 have none.
    static bool packIds(int c, int h, int r, int n, std::uint32_t& ids);
    std::uint32_t idsAt(int position) const;

    // Once the walk has ended: sorts the records by their ids, so that
    // lookup finds the first record with given ids without walking.
    void sortByIds();
    bool sorted() const;
    // The position of the first record with these ids, or none; needs sortByIds.
    int lookup(std::uint32_t ids) const;

private:
    struct Kept {
        std::uint32_t ids;
        std::uint16_t sectorCount;
        std::uint16_t dataSize;
        std::uint8_t density;
        std::uint8_t deleted;
        std::uint8_t status;
        std::int64_t fileOffset;
    };

    std::unique_ptr<Kept[]> records_;
    // (ids << 32 | position) of every record, in order once sorted, and the
    // room the sort needs beside it.
    std::unique_ptr<std::uint64_t[]> byIds_;
    std::unique_ptr<std::uint64_t[]> sortRoom_;
    std::uint64_t* sortedByIds_ = nullptr;
    std::int64_t start_ = -1;
    std::int64_t next_ = 0;
    int size_ = 0;
    bool held_ = false;
    bool ended_ = false;
    bool sorted_ = false;
};
