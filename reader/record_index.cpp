#include "reader/record_index.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr std::int64_t recordHeaderSize = 16;
// Blocks of positions whose largest walk-end value is kept.
constexpr int blockShift = 6;
constexpr int checkpointShift = 4;
// Unsorted entries of an ids index before they are sorted into a level.
constexpr std::size_t pendingLimit = 32;
// What a run costs beside its records, in the block allocations of its
// first records and the bookkeeping of its place.
constexpr std::size_t runOverhead = 256;

// The block of 2^shift positions that holds `position`, rounding down for
// positions below 0 too.
int blockOf(int position, int shift)
{
    return position >= 0 ? position >> shift : -1 - ((-1 - position) >> shift);
}

std::int32_t walkEndValue(int position, const RecordIndex::Kept& kept)
{
    return position + 1 - static_cast<std::int32_t>(kept.sectorCount);
}

// Runs of this many records get their bits of ids.
constexpr int idsBitsFrom = 512;
constexpr std::size_t idsBitsWords = 4096 / 64;

std::uint32_t idsBit(std::uint32_t ids)
{
    return (ids * 0x9E3779B1U) >> 20;
}

void setIdsBit(std::vector<std::uint64_t>& bits, std::uint32_t ids)
{
    const std::uint32_t bit = idsBit(ids);
    bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

bool foundByOffset(int position)
{
    return (position & ((1 << checkpointShift) - 1)) == 0;
}

}  // namespace

void RecordIndex::IdsIndex::add(int position)
{
    pushCompact(pending_, static_cast<std::int16_t>(position));
}

void RecordIndex::IdsIndex::sortPending(const TwoSided<Kept>& records)
{
    const auto before = [&records](std::int16_t a, std::int16_t b) {
        const std::uint32_t idsA = records[a].ids;
        const std::uint32_t idsB = records[b].ids;
        return idsA != idsB ? idsA < idsB : a < b;
    };
    // Sorted as numbers, ids over position: faster than through `before`.
    std::vector<std::uint64_t> keys(pending_.size());
    std::transform(pending_.begin(), pending_.end(), keys.begin(), [&records](std::int16_t position) {
        return static_cast<std::uint64_t>(records[position].ids) << 32 | static_cast<std::uint32_t>(position + 0x8000);
    });
    std::sort(keys.begin(), keys.end());
    std::transform(keys.begin(), keys.end(), pending_.begin(), [](std::uint64_t key) {
        return static_cast<std::int16_t>(static_cast<std::int32_t>(key & 0xFFFFFFFFU) - 0x8000);
    });
    levels_.push_back(std::move(pending_));
    pending_.clear();
    // Each level at least twice as long as the one after it: a run of n
    // records has at most log2(n) levels, and each record is merged
    // log2(n) times.
    while (levels_.size() >= 2 && 2 * levels_.back().size() > levels_[levels_.size() - 2].size()) {
        std::vector<std::int16_t> merged;
        const std::vector<std::int16_t>& a = levels_[levels_.size() - 2];
        const std::vector<std::int16_t>& b = levels_.back();
        merged.reserve(a.size() + b.size());
        std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(merged), before);
        levels_.pop_back();
        levels_.back() = std::move(merged);
    }
}

int RecordIndex::IdsIndex::first(std::uint32_t ids, int from, const TwoSided<Kept>& records)
{
    // Sorted when first looked in: most runs are only walked.
    if (pending_.size() >= pendingLimit) {
        sortPending(records);
    }
    int best = none;
    const auto better = [&best](int position) { return best == none || position < best; };
    for (const std::vector<std::int16_t>& level : levels_) {
        // The first entry not before (ids, from).
        const auto found = std::partition_point(level.begin(), level.end(), [&](std::int16_t entry) {
            const std::uint32_t held = records[entry].ids;
            return held != ids ? held < ids : entry < from;
        });
        if (found != level.end() && records[*found].ids == ids && better(*found)) {
            best = *found;
        }
    }
    for (const std::int16_t entry : pending_) {
        if (entry >= from && records[entry].ids == ids && better(entry)) {
            best = entry;
        }
    }
    return best;
}

void RecordIndex::IdsIndex::release()
{
    std::vector<std::vector<std::int16_t>>().swap(levels_);
    std::vector<std::int16_t>().swap(pending_);
}

std::size_t RecordIndex::bytes() const
{
    // Each record: its entry with a share of the room its array grows
    // into, its place in the ids index, and its share of the checkpoints,
    // the blocks and the bits of ids.
    constexpr std::size_t perRecord = sizeof(Kept) + sizeof(Kept) / 8 + sizeof(std::int16_t) + 2;
    return records_ * perRecord + flagged_ * (sizeof(Flags) + sizeof(Flags) / 4)
           + static_cast<std::size_t>(liveRuns_) * runOverhead + runs_.capacity() * sizeof(Run) + slots_.size() * sizeof(std::uint64_t)
           + made_.size() * sizeof(std::pair<int, std::uint32_t>)
           + (free_.capacity() + freedInWalk_.capacity()) * sizeof(int);
}

void RecordIndex::clear()
{
    std::vector<Run>().swap(runs_);
    std::vector<int>().swap(free_);
    std::vector<int>().swap(freedInWalk_);
    // A fresh deque allocates; clear() frees all but one block and allocates nothing.
    made_.clear();
    std::vector<std::uint64_t>().swap(slots_);
    std::vector<std::uint64_t>().swap(maybe_);
    std::vector<SpanSlot>().swap(spans_);
    erasedSinceMarked_ = 0;
    liveRuns_ = 0;
    used_ = 0;
    records_ = 0;
    flagged_ = 0;
}

void RecordIndex::trim(std::size_t budget)
{
    free_.insert(free_.end(), freedInWalk_.begin(), freedInWalk_.end());
    freedInWalk_.clear();
    const auto stale = [this](const std::pair<int, std::uint32_t>& made) {
        const Run& r = runs_[static_cast<std::size_t>(made.first)];
        return !r.live || r.serial != made.second;
    };
    // Runs that moved into others leave their entries behind.
    if (made_.size() > 2 * static_cast<std::size_t>(liveRuns_) + 1024) {
        made_.erase(std::remove_if(made_.begin(), made_.end(), stale), made_.end());
    }
    // The bits of offsets erased go now and then.
    if (erasedSinceMarked_ > used_ + 4096) {
        markAll();
    }
    // Run numbers are 16 bits: a walk makes a few runs, never thousands.
    constexpr int mostRuns = maxRuns / 2;
    if (bytes() <= budget && liveRuns_ <= mostRuns) {
        return;
    }
    const std::size_t target = budget - budget / 8;
    while (!made_.empty() && (bytes() > target || liveRuns_ > mostRuns - mostRuns / 8)) {
        const std::pair<int, std::uint32_t> oldest = made_.front();
        made_.pop_front();
        if (!stale(oldest)) {
            drop(oldest.first);
        }
    }
}

std::size_t RecordIndex::slotOf(std::int64_t offset) const
{
    // Fibonacci hashing: the top bits of the product, as many as the table's
    // size (a power of two) needs.
    const std::uint64_t hash = static_cast<std::uint64_t>(offset) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(hash >> slotShift_);
}

namespace {

// A slot of the table: the offset plus one (0: an empty slot) in 34 bits,
// the run in 16 and the position, offset by maxRunRecords, in 14.
constexpr int runShift = 34;
constexpr int positionShift = 50;
constexpr std::uint64_t keyMask = (std::uint64_t{1} << runShift) - 1;

std::uint64_t slotKey(std::uint64_t slot)
{
    return slot & keyMask;
}

std::uint32_t slotRun(std::uint64_t slot)
{
    return static_cast<std::uint32_t>(slot >> runShift) & 0xFFFF;
}

int slotPosition(std::uint64_t slot)
{
    return static_cast<int>(slot >> positionShift) - RecordIndex::maxRunRecords;
}

std::uint64_t makeSlot(std::uint64_t key, std::uint32_t run, int position)
{
    return key | static_cast<std::uint64_t>(run) << runShift
           | static_cast<std::uint64_t>(position + RecordIndex::maxRunRecords) << positionShift;
}

constexpr int maybeBits = 20;
// The key of a span of longSpanRecords has this bit set.
constexpr std::uint64_t longSpanKey = std::uint64_t{1} << 63;

std::size_t maybeBit(std::int64_t offset)
{
    return static_cast<std::size_t>((static_cast<std::uint64_t>(offset) * 0x9E3779B97F4A7C15ULL) >> (64 - maybeBits));
}

bool maybeHeld(const std::vector<std::uint64_t>& maybe, std::int64_t offset)
{
    const std::size_t bit = maybeBit(offset);
    return !maybe.empty() && (maybe[bit / 64] >> (bit % 64) & 1) != 0;
}

void setMaybe(std::vector<std::uint64_t>& maybe, std::int64_t offset)
{
    if (maybe.empty()) {
        maybe.assign((std::size_t{1} << maybeBits) / 64, 0);
    }
    const std::size_t bit = maybeBit(offset);
    maybe[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

}  // namespace

void RecordIndex::markAll()
{
    std::fill(maybe_.begin(), maybe_.end(), 0);
    for (const std::uint64_t s : slots_) {
        if (slotKey(s) != 0) {
            setMaybe(maybe_, static_cast<std::int64_t>(slotKey(s) - 1));
        }
    }
    for (const SpanSlot& s : spans_) {
        if (s.key != 0) {
            setMaybe(maybe_, static_cast<std::int64_t>((s.key & ~longSpanKey) - 1));
        }
    }
    erasedSinceMarked_ = 0;
}

RecordIndex::Known RecordIndex::find(std::int64_t offset, Place& place) const
{
    if (slots_.empty() || offset < 0 || offset >= offsetLimit || !maybeHeld(maybe_, offset)) {
        return Known::nothing;
    }
    const auto key = static_cast<std::uint64_t>(offset) + 1;
    for (std::size_t slot = slotOf(offset);; slot = (slot + 1) & (slots_.size() - 1)) {
        const std::uint64_t s = slots_[slot];
        if (slotKey(s) == 0) {
            return Known::nothing;
        }
        if (slotKey(s) == key) {
            const std::uint32_t run = slotRun(s);
            if (run == endMark) {
                return Known::end;
            }
            place = Place{static_cast<int>(run), slotPosition(s)};
            return Known::kept;
        }
    }
}

void RecordIndex::markEnd(std::int64_t offset)
{
    if (offset >= 0 && offset < offsetLimit) {
        put(offset, endMark, 0);
    }
}

void RecordIndex::grow()
{
    std::vector<std::uint64_t> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 1024 : 2 * old.size(), 0);
    slotShift_ = 64;
    for (std::size_t slots = slots_.size(); slots > 1; slots /= 2) {
        --slotShift_;
    }
    used_ = 0;
    for (const std::uint64_t s : old) {
        if (slotKey(s) != 0) {
            put(static_cast<std::int64_t>(slotKey(s) - 1), slotRun(s), slotPosition(s));
        }
    }
}

void RecordIndex::put(std::int64_t offset, std::uint32_t run, std::int32_t position)
{
    if (offset < 0 || offset >= offsetLimit) {
        return;
    }
    // At most half full, so that probes stay short, for offsets not there
    // too.
    if (2 * (used_ + 1) > slots_.size()) {
        grow();
    }
    setMaybe(maybe_, offset);
    const auto key = static_cast<std::uint64_t>(offset) + 1;
    const std::uint64_t value = makeSlot(key, run, position);
    for (std::size_t slot = slotOf(offset);; slot = (slot + 1) & (slots_.size() - 1)) {
        std::uint64_t& s = slots_[slot];
        if (slotKey(s) == 0) {
            s = value;
            ++used_;
            return;
        }
        if (slotKey(s) == key) {
            s = value;
            return;
        }
    }
}

void RecordIndex::erase(std::int64_t offset, std::uint32_t run, std::int32_t position)
{
    if (slots_.empty() || offset < 0 || offset >= offsetLimit) {
        return;
    }
    const std::size_t mask = slots_.size() - 1;
    const auto key = static_cast<std::uint64_t>(offset) + 1;
    std::size_t hole = slotOf(offset);
    for (;; hole = (hole + 1) & mask) {
        const std::uint64_t s = slots_[hole];
        if (slotKey(s) == 0) {
            return;
        }
        if (slotKey(s) == key) {
            if (slotRun(s) != run || slotPosition(s) != position) {
                return;
            }
            break;
        }
    }
    // Linear probing without tombstones: each later slot of the cluster
    // whose home is not between the hole and it moves into the hole.
    for (std::size_t at = hole;;) {
        at = (at + 1) & mask;
        const std::uint64_t s = slots_[at];
        if (slotKey(s) == 0) {
            break;
        }
        const std::size_t home = slotOf(static_cast<std::int64_t>(slotKey(s) - 1));
        const bool staysPut = hole <= at ? (hole < home && home <= at) : (hole < home || home <= at);
        if (!staysPut) {
            slots_[hole] = s;
            hole = at;
        }
    }
    slots_[hole] = 0;
    --used_;
    ++erasedSinceMarked_;
}

void RecordIndex::add(int run, int position, std::int64_t offset, const Header& header, bool head)
{
    Run& r = runs_[static_cast<std::size_t>(run)];
    const Kept& kept = header.kept;
    const int held = r.records.high() - r.records.low();
    if (held == 0) {
        r.flags = header.flags;
    } else if (r.mixed.high() == r.mixed.low() && !(header.flags == r.flags)) {
        // The first record whose flags differ: from now on each has its own.
        r.mixed.grow(r.records.low(), r.flags);
        r.mixed.grow(r.records.high() - 1, r.flags);
        flagged_ += static_cast<std::size_t>(held);
    }
    if (r.mixed.high() != r.mixed.low()) {
        if (position >= 0) {
            r.mixed.pushBack(header.flags);
        } else {
            r.mixed.pushFront(header.flags);
        }
        ++flagged_;
    }
    if (position >= 0) {
        r.records.pushBack(kept);
    } else {
        r.records.pushFront(kept);
        r.lowOffset = offset;
    }
    if (foundByOffset(position)) {
        r.checkpoints.grow(blockOf(position, checkpointShift), 0) = offset;
    }
    const std::int32_t value = walkEndValue(position, kept);
    std::int32_t& block = r.blockLargest.grow(blockOf(position, blockShift), INT32_MIN);
    block = std::max(block, value);
    r.largest = std::max(r.largest, value);
    r.ids.add(position);
    if (!r.idsBits.empty()) {
        setIdsBit(r.idsBits, kept.ids);
    } else if (r.records.high() - r.records.low() == idsBitsFrom) {
        r.idsBits.assign(idsBitsWords, 0);
        for (int at = r.records.low(); at < r.records.high(); ++at) {
            setIdsBit(r.idsBits, r.records[at].ids);
        }
    }
    // Every 16th position and each run's first record are found by their
    // offset: a walk that meets a run elsewhere reads at most 15 of its
    // records again before it finds one, and goes on in it from there.
    if (head || foundByOffset(position)) {
        put(offset, static_cast<std::uint32_t>(run), position);
    }
    ++records_;
}

int RecordIndex::newRun()
{
    int run = 0;
    if (!free_.empty()) {
        run = free_.back();
        free_.pop_back();
    } else {
        run = static_cast<int>(runs_.size());
        runs_.emplace_back();
    }
    Run& r = runs_[static_cast<std::size_t>(run)];
    r = Run{};
    r.live = true;
    r.serial = ++serials_;
    made_.emplace_back(run, r.serial);
    ++liveRuns_;
    return run;
}

void RecordIndex::release(int run)
{
    Run& r = runs_[static_cast<std::size_t>(run)];
    records_ -= static_cast<std::size_t>(r.records.high() - r.records.low());
    flagged_ -= static_cast<std::size_t>(r.mixed.high() - r.mixed.low());
    r.records.release();
    r.mixed.release();
    r.checkpoints.release();
    r.blockLargest.release();
    r.ids.release();
    std::vector<std::uint64_t>().swap(r.idsBits);
    std::vector<std::int16_t>().swap(r.heads);
    std::vector<int>().swap(r.incoming);
    r.next = Next::ended;
    r.live = false;
    --liveRuns_;
}

RecordIndex::Place RecordIndex::startRun(std::int64_t offset, const Header& header)
{
    const Kept& kept = header.kept;
    const int run = newRun();
    Run& r = runs_[static_cast<std::size_t>(run)];
    r.lowOffset = offset;
    r.nextOffset = offset + recordHeaderSize + kept.dataSize;
    r.heads.push_back(0);
    add(run, 0, offset, header, true);
    return Place{run, 0};
}

void RecordIndex::end(int run)
{
    runs_[static_cast<std::size_t>(run)].next = Next::ended;
}

void RecordIndex::linkRun(int from, const Place& there)
{
    Run& r = runs_[static_cast<std::size_t>(from)];
    r.next = Next::linked;
    r.link = there;
    std::vector<int>& incoming = runs_[static_cast<std::size_t>(there.run)].incoming;
    incoming.push_back(from);
    // Entries of runs gone or linked elsewhere since go now and then, so
    // that the list follows the runs linked in now.
    if (incoming.size() >= 64 && (incoming.size() & (incoming.size() - 1)) == 0) {
        const int to = there.run;
        incoming.erase(std::remove_if(incoming.begin(), incoming.end(),
                                      [&](int linked) {
                                          const Run& in = runs_[static_cast<std::size_t>(linked)];
                                          return !in.live || in.next != Next::linked || in.link.run != to;
                                      }),
                       incoming.end());
    }
}

RecordIndex::Step RecordIndex::extend(int run, const Place* kept, const Header& header, Place& goesOn)
{
    const std::int64_t offset = runs_[static_cast<std::size_t>(run)].nextOffset;
    const auto held = [this](int of) { return high(of) - low(of); };
    if (kept != nullptr) {
        const Place there = *kept;
        goesOn = there;
        // Two runs that meet at the other's first record become one if they
        // fit; the smaller moves, so that a record moves a few times at most.
        if (there.position == low(there.run) && held(run) + held(there.run) <= maxRunRecords) {
            if (held(run) <= held(there.run)) {
                moveToFront(run, there.run);
            } else {
                goesOn = moveToBack(there.run, run);
            }
            return Step::moved;
        }
        linkRun(run, there);
        return Step::linked;
    }
    if (held(run) >= maxRunRecords) {
        // A full run goes on in a new one.
        goesOn = startRun(offset, header);
        linkRun(run, goesOn);
        return Step::linked;
    }
    Run& r = runs_[static_cast<std::size_t>(run)];
    const int position = r.records.high();
    r.nextOffset = offset + recordHeaderSize + header.kept.dataSize;
    add(run, position, offset, header, false);
    return Step::appended;
}

void RecordIndex::moveToFront(int from, int to)
{
    const int shift = low(to) - high(from);
    // From the last record back, each one's offset is the next one's less
    // its own length.
    std::int64_t offset = runs_[static_cast<std::size_t>(from)].nextOffset;
    const int fromLow = low(from);
    // The records that started runs stay found by their offset, from the
    // last back; so does the new first.
    std::vector<std::int16_t> heads = std::move(runs_[static_cast<std::size_t>(from)].heads);
    std::sort(heads.begin(), heads.end());
    auto nextHead = heads.rbegin();
    for (int position = high(from) - 1; position >= fromLow; --position) {
        const Header header{runs_[static_cast<std::size_t>(from)].records[position], flags(from, position)};
        offset -= recordHeaderSize + header.kept.dataSize;
        const bool head = nextHead != heads.rend() && *nextHead == position;
        if (head) {
            ++nextHead;
        }
        // Its checkpoints go; the new run has its own.
        if (head || foundByOffset(position)) {
            erase(offset, static_cast<std::uint32_t>(from), position);
        }
        add(to, position + shift, offset, header, head || position == fromLow);
    }
    std::vector<std::int16_t>& toHeads = runs_[static_cast<std::size_t>(to)].heads;
    std::transform(heads.begin(), heads.end(), std::back_inserter(toHeads),
                   [shift](std::int16_t head) { return static_cast<std::int16_t>(head + shift); });
    if (heads.empty() || heads.front() != fromLow) {
        toHeads.push_back(static_cast<std::int16_t>(fromLow + shift));
    }
    const std::vector<int> incoming = std::move(runs_[static_cast<std::size_t>(from)].incoming);
    for (const int linked : incoming) {
        Run& in = runs_[static_cast<std::size_t>(linked)];
        if (in.live && in.next == Next::linked && in.link.run == from) {
            in.link = Place{to, in.link.position + shift};
            runs_[static_cast<std::size_t>(to)].incoming.push_back(linked);
        }
    }
    // Nothing points into it any more; its number is free once the walk
    // under way is over.
    release(from);
    freedInWalk_.push_back(from);
}

RecordIndex::Place RecordIndex::moveToBack(int from, int to)
{
    const int shift = high(to) - low(from);
    const int fromHigh = high(from);
    std::vector<std::int16_t> heads = std::move(runs_[static_cast<std::size_t>(from)].heads);
    std::sort(heads.begin(), heads.end());
    auto nextHead = heads.begin();
    std::int64_t offset = runs_[static_cast<std::size_t>(from)].lowOffset;
    for (int position = low(from); position < fromHigh; ++position) {
        const Header header{runs_[static_cast<std::size_t>(from)].records[position], flags(from, position)};
        const bool head = nextHead != heads.end() && *nextHead == position;
        if (head) {
            ++nextHead;
        }
        if (head || foundByOffset(position)) {
            erase(offset, static_cast<std::uint32_t>(from), position);
        }
        add(to, position + shift, offset, header, head);
        offset += recordHeaderSize + header.kept.dataSize;
    }
    Run& source = runs_[static_cast<std::size_t>(from)];
    Run& target = runs_[static_cast<std::size_t>(to)];
    std::transform(heads.begin(), heads.end(), std::back_inserter(target.heads),
                   [shift](std::int16_t head) { return static_cast<std::int16_t>(head + shift); });
    // The run goes on where the moved one did.
    target.next = source.next;
    target.nextOffset = source.nextOffset;
    target.link = source.link;
    if (target.next == Next::linked) {
        runs_[static_cast<std::size_t>(target.link.run)].incoming.push_back(to);
    }
    const std::vector<int> incoming = std::move(runs_[static_cast<std::size_t>(from)].incoming);
    for (const int linked : incoming) {
        Run& in = runs_[static_cast<std::size_t>(linked)];
        if (in.live && in.next == Next::linked && in.link.run == from) {
            in.link = Place{to, in.link.position + shift};
            runs_[static_cast<std::size_t>(to)].incoming.push_back(linked);
        }
    }
    const int first = low(from) + shift;
    release(from);
    freedInWalk_.push_back(from);
    return Place{to, first};
}

namespace {

std::uint64_t spanKey(std::int64_t offset, int count)
{
    return (static_cast<std::uint64_t>(offset) + 1) | (count == RecordIndex::longSpanRecords ? longSpanKey : 0);
}

// The two spans from one offset side by side, so that a look-up of both
// reads one place of memory.
std::size_t spanSlotOf(std::int64_t offset, int count, int bits)
{
    const std::uint64_t pair = (static_cast<std::uint64_t>(offset) * 0x9E3779B97F4A7C15ULL) >> (65 - bits);
    return static_cast<std::size_t>(pair << 1 | (count == RecordIndex::longSpanRecords ? 1 : 0));
}

}  // namespace

void RecordIndex::keepSpans(const Run& r)
{
    // Spans start at positions that are multiples of their count and end
    // before the run's end, or at it when the run goes on: their first
    // offset is a checkpoint, and so is the offset after them or it is the
    // run's next.
    const int first = r.records.low();
    const int stop = r.records.high();
    // Only long runs: each look-up of a span costs a walk that reads on a
    // little, and a walk gains by passing spans only where it goes on for
    // long through records read before.
    if (stop - first < 4 * spanRecords) {
        return;
    }
    static_assert(longSpanRecords % spanRecords == 0 && spanRecords % (1 << blockShift) == 0
                  && spanRecords % (1 << checkpointShift) == 0);
    for (const int count : {longSpanRecords, spanRecords}) {
        int from = first >= 0 ? (first + count - 1) / count * count : -(-first / count * count);
        for (; from + count <= stop; from += count) {
            if (from + count == stop && r.next == Next::ended) {
                break;
            }
            if (spans_.empty()) {
                spans_.assign(std::size_t{1} << spanSlotBits, SpanSlot{0, 0, 0});
            }
            const std::int64_t start = r.checkpoints[blockOf(from, checkpointShift)];
            const std::int64_t after =
                from + count < stop ? r.checkpoints[blockOf(from + count, checkpointShift)] : r.nextOffset;
            if (start < 0 || start >= offsetLimit || after - start <= 0 || after - start > UINT32_MAX) {
                continue;
            }
            std::int32_t largest = INT32_MIN;
            for (int block = from; block < from + count; block += 1 << blockShift) {
                largest = std::max(largest, r.blockLargest[blockOf(block, blockShift)]);
            }
            // The bits of offsets held say of spans too.
            setMaybe(maybe_, start);
            const std::uint64_t key = spanKey(start, count);
            spans_[spanSlotOf(start, count, spanSlotBits)] =
                SpanSlot{key, static_cast<std::uint32_t>(after - start), largest - from};
        }
    }
}

bool RecordIndex::span(std::int64_t offset, int count, Span& found) const
{
    if (spans_.empty() || offset < 0 || offset >= offsetLimit || !maybeHeld(maybe_, offset)) {
        return false;
    }
    const std::uint64_t key = spanKey(offset, count);
    const SpanSlot& slot = spans_[spanSlotOf(offset, count, spanSlotBits)];
    if (slot.key != key) {
        return false;
    }
    found = Span{slot.largest, offset + slot.length};
    return true;
}

void RecordIndex::drop(int run)
{
    Run& r = runs_[static_cast<std::size_t>(run)];
    keepSpans(r);
    for (const int linked : r.incoming) {
        Run& in = runs_[static_cast<std::size_t>(linked)];
        if (in.live && in.next == Next::linked && in.link.run == run) {
            in.nextOffset = offsetOf(run, in.link.position);
            in.next = Next::open;
            in.link = Place{};
        }
    }
    // Only the heads and every 16th record were put in the table.
    std::sort(r.heads.begin(), r.heads.end());
    auto nextHead = r.heads.begin();
    std::int64_t offset = r.lowOffset;
    for (int position = r.records.low(); position < r.records.high(); ++position) {
        const bool head = nextHead != r.heads.end() && *nextHead == position;
        if (head) {
            ++nextHead;
        }
        if (head || foundByOffset(position)) {
            erase(offset, static_cast<std::uint32_t>(run), position);
        }
        offset += recordHeaderSize + r.records[position].dataSize;
    }
    release(run);
    free_.push_back(run);
}

RecordIndex::Flags RecordIndex::flags(int run, int position) const
{
    const Run& r = runs_[static_cast<std::size_t>(run)];
    return r.mixed.high() == r.mixed.low() ? r.flags : r.mixed[position];
}

std::int64_t RecordIndex::offsetOf(int run, int position) const
{
    const Run& r = runs_[static_cast<std::size_t>(run)];
    const int checkpoint = blockOf(position, checkpointShift) * (1 << checkpointShift);
    int at = r.records.low();
    std::int64_t offset = r.lowOffset;
    if (checkpoint > at) {
        at = checkpoint;
        offset = r.checkpoints[blockOf(checkpoint, checkpointShift)];
    }
    for (; at < position; ++at) {
        offset += recordHeaderSize + r.records[at].dataSize;
    }
    return offset;
}

int RecordIndex::firstWithIds(int run, std::uint32_t ids, int from)
{
    Run& r = runs_[static_cast<std::size_t>(run)];
    if (!r.idsBits.empty()) {
        const std::uint32_t bit = idsBit(ids);
        if ((r.idsBits[bit / 64] >> (bit % 64) & 1) == 0) {
            return none;
        }
    }
    return r.ids.first(ids, from, r.records);
}

int RecordIndex::firstWalkEnd(int run, int from, int limit, std::int64_t threshold) const
{
    const Run& r = runs_[static_cast<std::size_t>(run)];
    if (r.largest < threshold) {
        return none;
    }
    constexpr int blockSize = 1 << blockShift;
    int at = from;
    while (at < limit) {
        if ((at & (blockSize - 1)) == 0 && at + blockSize <= limit && r.blockLargest[blockOf(at, blockShift)] < threshold) {
            at += blockSize;
            continue;
        }
        if (walkEndValue(at, r.records[at]) >= threshold) {
            return at;
        }
        ++at;
    }
    return none;
}
