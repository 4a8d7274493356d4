#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "reader/d88_reader.h"

// One chain of records that a reader walked: records one after another,
// each found where the previous one's data ends, from the start of the
// track first walked. A track that starts at one of its records is walked
// on the same chain, so that images sharing a track, or pointing into the
// middle of one, share it. The chain is read only as far as calls need; a
// long one read to its end can be searched by sector ids without walking.
//
// The chain ends at a record whose sector count is 0 (not kept) or at a
// header that cannot be read whole: every walk over it ends there too. A
// walk that starts at position p of the chain also ends after the record
// at position j once j - p + 1 reaches that record's sector count. That
// count is a 16-bit field, so no walk holds more than maxRecords records;
// the chain holds at most that many and tells when it stopped for want of
// room, so that a walk that runs past it can start a chain of its own.
class TrackIndex {
public:
    static constexpr int maxRecords = D88Reader::maxTrackRecords;
    // No match, for the searches.
    static constexpr int none = -1;

    // Allocates the storage, without throwing; false when there is none.
    bool allocate() noexcept;
    // Forgets the chain; nothing is held until the next start.
    void drop();
    // Starts a chain at this file offset, with no record yet.
    void start(std::int64_t offset);
    // The position of the record read at this file offset, or none.
    int positionOf(std::int64_t offset) const;

    // No record can follow: the chain has ended, or is full.
    bool ended() const;
    // The chain is full, not ended.
    bool full() const;
    int size() const;
    // Where the next record's header is to be read.
    std::int64_t nextOffset() const;
    // Keeps the record whose header was read at nextOffset(); false when the
    // chain had ended or ends without it (a sector count of 0).
    bool append(const D88SectorRecord& record);
    // The chain cannot go on: a header could not be read whole.
    void end();

    D88SectorRecord record(int position) const;
    // Whether a walk that started at position `first` ends with the record
    // at `position`.
    bool endsWalk(int first, int position) const;
    // The four ids of a record in one number, for comparing; ids outside
    // 0 ... 255 have none.
    static bool packIds(int c, int h, int r, int n, std::uint32_t& ids);
    std::uint32_t idsAt(int position) const;

    // Once the chain has ended or is full: sorts the records by their ids
    // and notes where walks end, so that the searches below need no walk.
    void sortByIds();
    bool sorted() const;
    // The first position from `first` on holding these ids, or none.
    int firstWithIds(std::uint32_t ids, int first) const;
    // The position of the record that ends a walk started at `first`, or
    // none when the walk runs to the end of the chain.
    int walkEnd(int first) const;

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
    // Leaves of the tree of walk ends: room for one per possible record;
    // a sorted chain uses the least power of two that holds its records.
    static constexpr int treeLeaves = 65536;
    int leaves_ = 1;
    int walkEndFrom(std::size_t node, int low, int high, int first) const;

    std::unique_ptr<Kept[]> records_;
    // (ids << 32 | position) of every record, in order once sorted, and the
    // room the sort needs beside it.
    std::unique_ptr<std::uint64_t[]> byIds_;
    std::unique_ptr<std::uint64_t[]> sortRoom_;
    std::uint64_t* sortedByIds_ = nullptr;
    // For each subtree of positions, the largest j + 1 - count of its
    // records: a walk from `first` ends at the first j >= first whose value
    // is at least `first`.
    std::unique_ptr<std::int32_t[]> endTree_;
    std::int64_t next_ = 0;
    int size_ = 0;
    bool ended_ = true;
    bool full_ = false;
    bool sorted_ = false;
};
