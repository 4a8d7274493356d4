#include "reader/record_index.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr std::int64_t recordHeaderSize = 16;
// Blocks of positions whose largest walk-end value is kept, and groups of
// blocks.
constexpr int blockShift = 6;
constexpr int groupShift = 12;
constexpr int checkpointShift = 4;
// Unsorted entries of an ids index before they are sorted into a level.
constexpr std::size_t pendingLimit = 32;

std::uint64_t idsKey(std::uint32_t ids, int position)
{
    // Flipping the sign bit keeps the order of signed positions.
    return static_cast<std::uint64_t>(ids) << 32 | (static_cast<std::uint32_t>(position) ^ 0x80000000U);
}

int positionOfKey(std::uint64_t key)
{
    return static_cast<int>(static_cast<std::uint32_t>(key) ^ 0x80000000U);
}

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

}  // namespace

void RecordIndex::IdsIndex::add(std::uint32_t ids, int position)
{
    pending_.push_back(idsKey(ids, position));
    if (pending_.size() < pendingLimit) {
        return;
    }
    std::sort(pending_.begin(), pending_.end());
    levels_.push_back(std::move(pending_));
    pending_.clear();
    // Each level at least twice as long as the one after it: a run of n
    // records has at most log2(n) levels, and each record is merged
    // log2(n) times.
    while (levels_.size() >= 2 && 2 * levels_.back().size() > levels_[levels_.size() - 2].size()) {
        std::vector<std::uint64_t> merged;
        const std::vector<std::uint64_t>& a = levels_[levels_.size() - 2];
        const std::vector<std::uint64_t>& b = levels_.back();
        merged.reserve(a.size() + b.size());
        std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(merged));
        levels_.pop_back();
        levels_.back() = std::move(merged);
    }
}

int RecordIndex::IdsIndex::first(std::uint32_t ids, int from) const
{
    const std::uint64_t wanted = idsKey(ids, from);
    std::uint64_t best = UINT64_MAX;
    for (const std::vector<std::uint64_t>& level : levels_) {
        const auto found = std::lower_bound(level.begin(), level.end(), wanted);
        if (found != level.end() && (*found >> 32) == ids) {
            best = std::min(best, *found);
        }
    }
    for (const std::uint64_t key : pending_) {
        if (key >= wanted && (key >> 32) == ids) {
            best = std::min(best, key);
        }
    }
    return best == UINT64_MAX ? none : positionOfKey(best);
}

void RecordIndex::IdsIndex::release()
{
    std::vector<std::vector<std::uint64_t>>().swap(levels_);
    std::vector<std::uint64_t>().swap(pending_);
}

void RecordIndex::clear()
{
    std::vector<Run>().swap(runs_);
    std::vector<Slot>().swap(slots_);
    used_ = 0;
    records_ = 0;
}

std::size_t RecordIndex::slotOf(std::int64_t offset) const
{
    // Fibonacci hashing: the top bits of the product, as many as the table's
    // size (a power of two) needs.
    const std::uint64_t hash = static_cast<std::uint64_t>(offset) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(hash >> slotShift_);
}

bool RecordIndex::find(std::int64_t offset, Place& place) const
{
    if (slots_.empty() || offset < 0 || offset >= offsetLimit) {
        return false;
    }
    const auto key = static_cast<std::uint64_t>(offset) + 1;
    for (std::size_t slot = slotOf(offset);; slot = (slot + 1) & (slots_.size() - 1)) {
        const Slot& s = slots_[slot];
        const std::uint64_t stored = s.keyLow | static_cast<std::uint64_t>(s.keyHighAndRun & 0xFFFF) << 32;
        if (stored == 0) {
            return false;
        }
        if (stored == key) {
            const std::uint32_t run = s.keyHighAndRun >> 16;
            if (run == endMark) {
                return false;
            }
            place = Place{static_cast<int>(run), s.position};
            return true;
        }
    }
}

bool RecordIndex::endsAt(std::int64_t offset) const
{
    if (slots_.empty() || offset < 0 || offset >= offsetLimit) {
        return false;
    }
    const auto key = static_cast<std::uint64_t>(offset) + 1;
    for (std::size_t slot = slotOf(offset);; slot = (slot + 1) & (slots_.size() - 1)) {
        const Slot& s = slots_[slot];
        const std::uint64_t stored = s.keyLow | static_cast<std::uint64_t>(s.keyHighAndRun & 0xFFFF) << 32;
        if (stored == 0) {
            return false;
        }
        if (stored == key) {
            return (s.keyHighAndRun >> 16) == endMark;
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
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 1024 : 2 * old.size(), Slot{0, 0, 0});
    slotShift_ = 64;
    for (std::size_t slots = slots_.size(); slots > 1; slots /= 2) {
        --slotShift_;
    }
    used_ = 0;
    for (const Slot& s : old) {
        const std::uint64_t stored = s.keyLow | static_cast<std::uint64_t>(s.keyHighAndRun & 0xFFFF) << 32;
        if (stored != 0) {
            put(static_cast<std::int64_t>(stored - 1), s.keyHighAndRun >> 16, s.position);
        }
    }
}

void RecordIndex::put(std::int64_t offset, std::uint32_t run, std::int32_t position)
{
    // At most three quarters full, so that probes stay short.
    if (4 * (used_ + 1) > 3 * slots_.size()) {
        grow();
    }
    const auto key = static_cast<std::uint64_t>(offset) + 1;
    const Slot value{static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32) | run << 16, position};
    for (std::size_t slot = slotOf(offset);; slot = (slot + 1) & (slots_.size() - 1)) {
        Slot& s = slots_[slot];
        const std::uint64_t stored = s.keyLow | static_cast<std::uint64_t>(s.keyHighAndRun & 0xFFFF) << 32;
        if (stored == 0) {
            s = value;
            ++used_;
            return;
        }
        if (stored == key) {
            s = value;
            return;
        }
    }
}

void RecordIndex::add(int run, int position, std::int64_t offset, const Kept& kept, bool head)
{
    Run& r = runs_[static_cast<std::size_t>(run)];
    if (position >= 0) {
        r.records.pushBack(kept);
    } else {
        r.records.pushFront(kept);
        r.lowOffset = offset;
    }
    if ((position & ((1 << checkpointShift) - 1)) == 0) {
        r.checkpoints.grow(blockOf(position, checkpointShift), 0) = offset;
    }
    const std::int32_t value = walkEndValue(position, kept);
    std::int32_t& block = r.blockLargest.grow(blockOf(position, blockShift), INT32_MIN);
    block = std::max(block, value);
    std::int32_t& group = r.groupLargest.grow(blockOf(position, groupShift), INT32_MIN);
    group = std::max(group, value);
    r.ids.add(kept.ids, position);
    // Every 16th position and each run's first record are found by their
    // offset: a walk that meets a run elsewhere reads at most 15 of its
    // records again before it finds one, and goes on in it from there.
    if (head || (position & ((1 << checkpointShift) - 1)) == 0) {
        put(offset, static_cast<std::uint32_t>(run), position);
    }
    ++records_;
}

RecordIndex::Place RecordIndex::startRun(std::int64_t offset, const Kept& kept)
{
    const int run = static_cast<int>(runs_.size());
    runs_.emplace_back();
    Run& r = runs_.back();
    r.lowOffset = offset;
    r.nextOffset = offset + recordHeaderSize + kept.dataSize;
    add(run, 0, offset, kept, true);
    return Place{run, 0};
}

int RecordIndex::low(int run) const
{
    return runs_[static_cast<std::size_t>(run)].records.low();
}

int RecordIndex::high(int run) const
{
    return runs_[static_cast<std::size_t>(run)].records.high();
}

RecordIndex::Next RecordIndex::next(int run) const
{
    return runs_[static_cast<std::size_t>(run)].next;
}

std::int64_t RecordIndex::nextOffset(int run) const
{
    return runs_[static_cast<std::size_t>(run)].nextOffset;
}

RecordIndex::Place RecordIndex::link(int run) const
{
    return runs_[static_cast<std::size_t>(run)].link;
}

void RecordIndex::end(int run)
{
    runs_[static_cast<std::size_t>(run)].next = Next::ended;
}

RecordIndex::Step RecordIndex::extend(int run, bool found, const Kept& kept, Place& goesOn)
{
    Run& r = runs_[static_cast<std::size_t>(run)];
    const std::int64_t offset = r.nextOffset;
    Place there;
    if (this->find(offset, there)) {
        Run& other = runs_[static_cast<std::size_t>(there.run)];
        if (there.position == other.records.low()) {
            moveToFront(run, there.run);
            goesOn = there;
            return Step::moved;
        }
        r.next = Next::linked;
        r.link = there;
        other.incoming.push_back(run);
        goesOn = there;
        return Step::linked;
    }
    if (!found) {
        r.next = Next::ended;
        return Step::ended;
    }
    const int position = r.records.high();
    r.nextOffset = offset + recordHeaderSize + kept.dataSize;
    add(run, position, offset, kept, false);
    return Step::appended;
}

void RecordIndex::moveToFront(int from, int to)
{
    Run& source = runs_[static_cast<std::size_t>(from)];
    const int shift = runs_[static_cast<std::size_t>(to)].records.low() - source.records.high();
    // From the last record back, each one's offset is the next one's less
    // its own length.
    std::int64_t offset = source.nextOffset;
    for (int position = source.records.high() - 1; position >= source.records.low(); --position) {
        const Kept kept = source.records[position];
        offset -= recordHeaderSize + kept.dataSize;
        --records_;
        // Every record of the run that its offset found (its first records
        // and every 16th) is found in its new place; so is the new first.
        const bool found = position < 0 || (position & ((1 << checkpointShift) - 1)) == 0;
        add(to, position + shift, offset, kept, found || position == source.records.low());
    }
    for (const int linked : source.incoming) {
        Run& in = runs_[static_cast<std::size_t>(linked)];
        in.link = Place{to, in.link.position + shift};
        runs_[static_cast<std::size_t>(to)].incoming.push_back(linked);
    }
    Run& moved = runs_[static_cast<std::size_t>(from)];
    moved.records.release();
    moved.checkpoints.release();
    moved.blockLargest.release();
    moved.groupLargest.release();
    moved.ids.release();
    std::vector<int>().swap(moved.incoming);
    // Nothing points into it any more; it is never walked again.
    moved.next = Next::ended;
}

const RecordIndex::Kept& RecordIndex::record(int run, int position) const
{
    return runs_[static_cast<std::size_t>(run)].records[position];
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

int RecordIndex::firstWithIds(int run, std::uint32_t ids, int from) const
{
    return runs_[static_cast<std::size_t>(run)].ids.first(ids, from);
}

int RecordIndex::firstWalkEnd(int run, int from, int limit, std::int64_t threshold) const
{
    const Run& r = runs_[static_cast<std::size_t>(run)];
    constexpr int blockSize = 1 << blockShift;
    constexpr int groupSize = 1 << groupShift;
    int at = from;
    while (at < limit) {
        if ((at & (groupSize - 1)) == 0 && at + groupSize <= limit && r.groupLargest[blockOf(at, groupShift)] < threshold) {
            at += groupSize;
            continue;
        }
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
