#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// The sector records a reader has walked, for the whole file, each kept
// once by its file offset, so that a walk from any record reuses what is
// known from there on and no header is read from the file twice.
//
// Records are kept in runs: records one after another, each found where the
// previous one's data ends, at most maxRunRecords of them. A run is read on
// lazily, as far as walks need. A run that reaches a record another run
// holds goes on in that run: when that record starts its run and both fit
// in one, the records move to its front (a track that starts a record
// earlier than one walked before costs one record); otherwise the run links
// there. A full run goes on in a new run. Positions in a run are numbers
// that never change, from low() (0 or below) to high() (exclusive).
//
// A walk that starts at position `from` of a run, having walked `steps`
// records before it, ends after the record at position j once
// j + 1 - sectorCount(j) >= from - steps (the step of that record, plus one,
// reaches its sector count); the runs keep the largest such value of each
// block of positions and of the whole run, so that finding where a walk
// ends needs no walk, and their positions sorted by ids, so that finding the
// first record with given ids needs none either.
//
// The index takes about 13 bytes a record (3 more in a run whose records
// differ in their flags). trim() keeps it within a budget
// of bytes by dropping whole runs, those made longest ago first; a run that
// was linked into a dropped one is open again from there.
class RecordIndex {
public:
    static constexpr int none = INT32_MIN;
    // The most records a run holds: its positions fit in 16 bits.
    static constexpr int maxRunRecords = 8192;

    // What walks need of a record.
    struct Kept {
        std::uint32_t ids;  // C << 24 | H << 16 | R << 8 | N
        std::uint16_t sectorCount;
        std::uint16_t dataSize;
    };
    // Its flags, kept once for a run whose records all have the same.
    struct Flags {
        std::uint8_t density;
        std::uint8_t deleted;
        std::uint8_t status;
        bool operator==(const Flags&) const = default;
    };
    struct Header {
        Kept kept;
        Flags flags;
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
        moved,     // the run and the one that holds its next record became one
        linked,    // its next record is in another run
    };

    // The records kept, over all runs.
    std::size_t size() const { return records_; }
    // About how many bytes the index takes, beyond the 128 KiB of its fixed
    // table of bits and the 1 MiB of its spans.
    std::size_t bytes() const;
    // Forgets everything.
    void clear();
    // Drops the runs made longest ago until the index takes at most `budget`
    // bytes (a little less, so that it is not trimmed again at once). Only
    // between walks: places handed out before are no longer valid.
    void trim(std::size_t budget);

    // What is known of the header at an offset: nothing, or the place of
    // the record kept there, if it is one that is found by its offset (the
    // first record of a run, or one at a position that is a multiple of
    // 16), or that its sector count is 0, so that no walk starts there.
    enum class Known {
        nothing,
        kept,
        end,
    };
    Known find(std::int64_t offset, Place& place) const;
    void markEnd(std::int64_t offset);

    // A run of one record read at `offset`; returns its place.
    Place startRun(std::int64_t offset, const Header& header);

    int low(int run) const { return runs_[static_cast<std::size_t>(run)].records.low(); }
    int high(int run) const { return runs_[static_cast<std::size_t>(run)].records.high(); }
    Next next(int run) const { return runs_[static_cast<std::size_t>(run)].next; }
    // For Next::open: where the run's next header is to be read.
    std::int64_t nextOffset(int run) const { return runs_[static_cast<std::size_t>(run)].nextOffset; }
    // For Next::linked: where the run goes on.
    Place link(int run) const { return runs_[static_cast<std::size_t>(run)].link; }
    // Goes on from the end of an open run with the record at nextOffset(run):
    // the one kept at `kept` (found by that offset), or, when that is
    // nullptr, the header read there. For Step::moved and Step::linked,
    // `goesOn` is where the walk goes on.
    Step extend(int run, const Place* kept, const Header& header, Place& goesOn);
    // The run holds no record after its end: the header there cannot be
    // read.
    void end(int run);

    // What is known of the records that follow one another from an offset,
    // spanRecords or longSpanRecords of them, kept when the run that held
    // them is dropped: a walk that cannot end among them passes them
    // without reading them again. Their largest walk-end value, counted
    // from the first of them as position 0 (see above), and the offset of
    // the record after them.
    static constexpr int spanRecords = 256;
    static constexpr int longSpanRecords = 4096;
    struct Span {
        std::int32_t largest;
        std::int64_t next;
    };
    // `count`: spanRecords or longSpanRecords.
    bool span(std::int64_t offset, int count, Span& found) const;
    bool hasSpans() const { return !spans_.empty(); }

    const Kept& record(int run, int position) const { return runs_[static_cast<std::size_t>(run)].records[position]; }
    Flags flags(int run, int position) const;
    std::int64_t offsetOf(int run, int position) const;

    // The first position from `from` on that holds these ids, or none.
    int firstWithIds(int run, std::uint32_t ids, int from);
    // The first position in [from, limit) at which a walk whose threshold is
    // `threshold` (see above) ends, or none.
    int firstWalkEnd(int run, int from, int limit, std::int64_t threshold) const;

private:
    // Grows by a quarter, not twice over, so that little room is left
    // unused.
    template <typename T>
    static void pushCompact(std::vector<T>& into, const T& value)
    {
        if (into.size() == into.capacity()) {
            into.reserve(into.size() + into.size() / 4 + 4);
        }
        into.push_back(value);
    }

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
                pushBack(fill);
            }
            while (i < low()) {
                pushFront(fill);
            }
            return (*this)[i];
        }
        void pushBack(const T& value) { pushCompact(back_, value); }
        void pushFront(const T& value) { pushCompact(front_, value); }
        void release()
        {
            std::vector<T>().swap(front_);
            std::vector<T>().swap(back_);
        }

    private:
        std::vector<T> front_;
        std::vector<T> back_;
    };

    // The positions of a run's records sorted by the ids they hold, then by
    // position: sorted arrays, each at least twice as long as the next, and
    // those not sorted yet.
    class IdsIndex {
    public:
        void add(int position);
        int first(std::uint32_t ids, int from, const TwoSided<Kept>& records);
        void release();

    private:
        void sortPending(const TwoSided<Kept>& records);

        std::vector<std::vector<std::int16_t>> levels_;
        std::vector<std::int16_t> pending_;
    };

    struct Run {
        TwoSided<Kept> records;
        // The offset of every 16th position (position / 16).
        TwoSided<std::int64_t> checkpoints;
        // The largest walk-end value of each block of positions, and of all.
        TwoSided<std::int32_t> blockLargest;
        std::int32_t largest = INT32_MIN;
        IdsIndex ids;
        // Once the run is long, a bit for each of 4,096 hashes of the ids it
        // holds: a look-up of ids it does not hold costs no search.
        std::vector<std::uint64_t> idsBits;
        // The flags of every record, or, while `mixed` is empty, of all.
        Flags flags{};
        TwoSided<Flags> mixed;
        std::int64_t lowOffset = 0;
        std::int64_t nextOffset = 0;
        Next next = Next::open;
        Place link;
        // The positions of the records that started runs, which walks start
        // at: they stay found by their offset wherever they move.
        std::vector<std::int16_t> heads;
        // Runs that were linked into this one; some may have gone since, or
        // link elsewhere now.
        std::vector<int> incoming;
        // Holds records; the number of the run's making, for its age.
        bool live = false;
        std::uint32_t serial = 0;
    };

    // `head`: the record is the run's first, now or for good.
    void add(int run, int position, std::int64_t offset, const Header& header, bool head);
    // Moves every record of `from` to the front of `to`, whose low() record
    // follows the last of them.
    void moveToFront(int from, int to);
    // Moves every record of `from` to the back of `to`, whose last record
    // its low() record follows; returns where that record is now.
    Place moveToBack(int from, int to);
    // Links the end of `from` into `there`.
    void linkRun(int from, const Place& there);
    int newRun();
    // Releases a run's records; it is made again by a later startRun.
    void release(int run);
    // Drops a run: its offsets leave the table and the runs linked into it
    // are open again where they went on in it.
    void drop(int run);

    // The offsets found in the table: run 0xFFFF marks a header of count 0.
    static constexpr std::uint32_t endMark = 0xFFFF;

public:
    // Runs are numbered 0 ... maxRuns - 1; records at offsets from
    // offsetLimit on (past any walk of a D88 file) are not found by their
    // offset.
    static constexpr int maxRuns = 0xFFFF;
    static constexpr std::int64_t offsetLimit = (std::int64_t{1} << 34) - 1;
    // Runs that hold records.
    int runCount() const { return liveRuns_; }

private:
    std::size_t slotOf(std::int64_t offset) const;
    void put(std::int64_t offset, std::uint32_t run, std::int32_t position);
    // Empties the slot of this offset if it holds this place.
    void erase(std::int64_t offset, std::uint32_t run, std::int32_t position);
    void grow();

    std::vector<Run> runs_;
    // Run numbers free to be used again, and those freed during the walk
    // under way, which become free at the next trim.
    std::vector<int> free_;
    std::vector<int> freedInWalk_;
    // Every run made, in the order made, with its serial: those no longer
    // live (or made again since) are passed over.
    std::deque<std::pair<int, std::uint32_t>> made_;
    std::uint32_t serials_ = 0;
    int liveRuns_ = 0;
    // The spans of dropped runs, one of each count for each hash of the
    // offset; a span takes the place of the one there. Made at the first
    // drop.
    struct SpanSlot {
        std::uint64_t key;  // the offset plus one, the top bit set for a long span; 0: an empty slot
        std::uint32_t length;
        std::int32_t largest;
    };
    static constexpr int spanSlotBits = 16;
    void keepSpans(const Run& run);
    std::vector<SpanSlot> spans_;
    // Open addressing, linear probing.
    std::vector<std::uint64_t> slots_;
    // One bit for each of 2^20 hashes, set for the offsets in the table
    // (and for some erased since): most offsets looked for are not there,
    // and this small table says so without a probe of the large one.
    std::vector<std::uint64_t> maybe_;
    std::size_t erasedSinceMarked_ = 0;
    void markAll();
    int slotShift_ = 64;
    std::size_t used_ = 0;
    std::size_t records_ = 0;
    // Records whose flags are kept one by one.
    std::size_t flagged_ = 0;
};
