#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

// The sector records a reader has walked, for the whole file, each kept
// once by its file offset, so that a walk from any record reuses what is
// known from there on and no header is read from the file twice.
//
// Records are kept in runs: records one after another, each found where the
// previous one's data ends. A run is read on lazily, as far as walks need.
// A run that reaches a record another run holds goes on in that run: when
// that record starts its run, the records move to its front (a track that
// starts a record earlier than one walked before costs one record);
// otherwise the run links there. Positions in a run are numbers that never
// change, from low() (0 or below) to high() (exclusive).
//
// A walk that starts at position `from` of a run, having walked `steps`
// records before it, ends after the record at position j once
// j + 1 - sectorCount(j) >= from - steps (the step of that record, plus one,
// reaches its sector count); the runs keep the largest such value of each
// block of positions, so that finding where a walk ends needs no walk, and
// their records sorted by ids, so that finding the first record with given
// ids needs none either.
class RecordIndex {
public:
    static constexpr int none = INT32_MIN;

    struct Kept {
        std::uint32_t ids;  // C << 24 | H << 16 | R << 8 | N
        std::uint16_t sectorCount;
        std::uint16_t dataSize;
        std::uint8_t density;
        std::uint8_t deleted;
        std::uint8_t status;
    };

    // Where a record is kept.
    struct Place {
        int run = none;
        int position = none;
    };

    enum class Next {
        open,    // the record after high() has not been read
        ended,   // no record follows high() - 1: a count of 0 or the end of the file
        linked,  // the record after high() - 1 is kept in another run
    };

    // What reading one record on from a run's end came to.
    enum class Step {
        appended,  // a record more at the run's old high()
        moved,     // the run went to the front of the run that holds its next record
        linked,    // its next record is inside another run
        ended,
    };

    // The records kept, over all runs.
    std::size_t size() const { return records_; }
    // Forgets everything.
    void clear();

    // The place of the record kept at this offset, if it is one that is
    // found by its offset: the first record of a run, or one at a position
    // that is a multiple of 16.
    bool find(std::int64_t offset, Place& place) const;
    // A header at this offset has a sector count of 0: no walk starts there.
    bool endsAt(std::int64_t offset) const;
    void markEnd(std::int64_t offset);

    // A run of one record read at `offset`; returns its place.
    Place startRun(std::int64_t offset, const Kept& kept);

    int low(int run) const;
    int high(int run) const;
    Next next(int run) const;
    // For Next::open: where the run's next header is to be read.
    std::int64_t nextOffset(int run) const;
    // For Next::linked: where the run goes on.
    Place link(int run) const;
    // Goes on from the end of an open run with the header read at
    // nextOffset(run): `kept`, or nothing (`found` false) when the run ends
    // there. For Step::moved and Step::linked, `goesOn` is where the walk
    // goes on.
    Step extend(int run, bool found, const Kept& kept, Place& goesOn);
    // The run holds no record after its end: the header there cannot be
    // read.
    void end(int run);

    const Kept& record(int run, int position) const;
    std::int64_t offsetOf(int run, int position) const;

    // The first position from `from` on that holds these ids, or none.
    int firstWithIds(int run, std::uint32_t ids, int from) const;
    // The first position in [from, limit) at which a walk whose threshold is
    // `threshold` (see above) ends, or none.
    int firstWalkEnd(int run, int from, int limit, std::int64_t threshold) const;

private:
    // A sequence indexed by any int in [low(), high()), growing at both ends.
    template <typename T>
    class TwoSided {
    public:
        T& operator[](int i) { return i >= 0 ? back_[static_cast<std::size_t>(i)] : front_[static_cast<std::size_t>(-1 - i)]; }
        const T& operator[](int i) const
        {
            return i >= 0 ? back_[static_cast<std::size_t>(i)] : front_[static_cast<std::size_t>(-1 - i)];
        }
        int low() const { return -static_cast<int>(front_.size()); }
        int high() const { return static_cast<int>(back_.size()); }
        // The element at i, the sequence grown to it with `fill` first.
        T& grow(int i, const T& fill)
        {
            while (i >= high()) {
                back_.push_back(fill);
            }
            while (i < low()) {
                front_.push_back(fill);
            }
            return (*this)[i];
        }
        void pushBack(const T& value) { back_.push_back(value); }
        void pushFront(const T& value) { front_.push_back(value); }
        void release()
        {
            std::vector<T>().swap(front_);
            std::vector<T>().swap(back_);
        }

    private:
        std::vector<T> front_;
        std::vector<T> back_;
    };

    // The positions of a run's records by ids: sorted arrays of
    // (ids, position), each at least twice as long as the next, and a few
    // unsorted ones.
    class IdsIndex {
    public:
        void add(std::uint32_t ids, int position);
        int first(std::uint32_t ids, int from) const;
        void release();

    private:
        std::vector<std::vector<std::uint64_t>> levels_;
        std::vector<std::uint64_t> pending_;
    };

    struct Run {
        TwoSided<Kept> records;
        // The offset of every 16th position (position / 16).
        TwoSided<std::int64_t> checkpoints;
        // The largest walk-end value of each block of positions.
        TwoSided<std::int32_t> blockLargest;
        TwoSided<std::int32_t> groupLargest;
        IdsIndex ids;
        std::int64_t lowOffset = 0;
        std::int64_t nextOffset = 0;
        Next next = Next::open;
        Place link;
        // Runs linked into this one.
        std::vector<int> incoming;
    };

    // `head`: the record is the run's first, now or for good.
    void add(int run, int position, std::int64_t offset, const Kept& kept, bool head);
    // Moves every record of `from` to the front of `to`, whose low() record
    // follows the last of them.
    void moveToFront(int from, int to);

    // The table of offsets, open addressing: each slot the offset plus one
    // (0: an empty slot) in 48 bits, the run in 16 and the position.
    struct Slot {
        std::uint32_t keyLow;
        std::uint32_t keyHighAndRun;
        std::int32_t position;
    };
    static constexpr std::uint32_t endMark = 0xFFFF;

public:
    // Runs are numbered 0 ... maxRuns - 1, offsets below 2^48 - 1.
    static constexpr int maxRuns = 0xFFFF;
    static constexpr std::int64_t offsetLimit = (std::int64_t{1} << 48) - 1;
    int runCount() const { return static_cast<int>(runs_.size()); }

private:
    std::size_t slotOf(std::int64_t offset) const;
    void put(std::int64_t offset, std::uint32_t run, std::int32_t position);
    void grow();

    std::vector<Run> runs_;
    std::vector<Slot> slots_;
    int slotShift_ = 64;
    std::size_t used_ = 0;
    std::size_t records_ = 0;
};
