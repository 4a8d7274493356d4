/*
 * Keeps one chain of sector records in walk order and answers where given ids next occur and where
 * a walk ends. Storage comes from allocate(), then start() sets the offset of the first header,
 * and append() adds records and works out each next offset until the chain ends or fills up. Only
 * then does sortByIds() build two structures over the unchanging records: an array of ids and
 * positions in order, and a tree of largest walk-end values. The two searches rely on these and
 * give none until they exist.
 */
#include "reader/track_index.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

namespace {

constexpr int sectorHeaderSize = 16;

}  // namespace

bool TrackIndex::allocate() noexcept
{
    // All four arrays must be there; if even one is missing, all are allocated anew and the chain
    // is emptied.
    if (records_ && byIds_ && sortRoom_ && endTree_) {
        return true;
    }
    // Pages that are never written cost no memory, so a short track costs
    // little whatever the room.
    records_.reset(new (std::nothrow) Kept[maxRecords]);
    byIds_.reset(new (std::nothrow) std::uint64_t[maxRecords]);
    sortRoom_.reset(new (std::nothrow) std::uint64_t[maxRecords]);
    endTree_.reset(new (std::nothrow) std::int32_t[2 * std::size_t{treeLeaves}]);
    drop();
    return records_ && byIds_ && sortRoom_ && endTree_;
}

void TrackIndex::drop()
{
    size_ = 0;
    ended_ = true;
    full_ = false;
    sorted_ = false;
}

void TrackIndex::start(std::int64_t offset)
{
    next_ = offset;
    size_ = 0;
    ended_ = false;
    full_ = false;
    sorted_ = false;
}

int TrackIndex::positionOf(std::int64_t offset) const
{
    // Each record lies after the one before it.
    const Kept* from = records_.get();
    // The binary search works because append() takes offsets that only rise.
    const Kept* to = from + size_;
    const Kept* found =
        std::lower_bound(from, to, offset, [](const Kept& kept, std::int64_t at) { return kept.fileOffset < at; });
    return found != to && found->fileOffset == offset ? static_cast<int>(found - from) : none;
}

bool TrackIndex::ended() const
{
    return ended_;
}

bool TrackIndex::full() const
{
    return full_;
}

int TrackIndex::size() const
{
    return size_;
}

std::int64_t TrackIndex::nextOffset() const
{
    return next_;
}

bool TrackIndex::append(const D88SectorRecord& record)
{
    if (ended_) {
        return false;
    }
    if (record.sectorCount == 0) {
        ended_ = true;
        return false;
    }
    std::uint32_t ids = 0;
    (void)packIds(record.c, record.h, record.r, record.n, ids);
    records_[size_] = Kept{ids,
                           static_cast<std::uint16_t>(record.sectorCount),
                           static_cast<std::uint16_t>(record.dataSize),
                           static_cast<std::uint8_t>(record.density),
                           static_cast<std::uint8_t>(record.deleted),
                           static_cast<std::uint8_t>(record.status),
                           record.fileOffset};
    ++size_;
    // A header at 688 with 256 bytes of data puts the next one at 688 + 16 + 256 = 960.
    next_ = record.fileOffset + sectorHeaderSize + record.dataSize;
    // Setting ended_ as well makes append() refuse more, so nothing is written past the arrays,
    // and lets sortByIds() run.
    if (size_ == maxRecords) {
        ended_ = true;
        full_ = true;
    }
    return true;
}

void TrackIndex::end()
{
    ended_ = true;
}

D88SectorRecord TrackIndex::record(int position) const
{
    const Kept& kept = records_[position];
    D88SectorRecord record;
    record.c = static_cast<int>(kept.ids >> 24);
    record.h = static_cast<int>((kept.ids >> 16) & 0xFF);
    record.r = static_cast<int>((kept.ids >> 8) & 0xFF);
    record.n = static_cast<int>(kept.ids & 0xFF);
    record.sectorCount = kept.sectorCount;
    record.density = kept.density;
    record.deleted = kept.deleted;
    record.status = kept.status;
    record.dataSize = kept.dataSize;
    record.fileOffset = kept.fileOffset;
    return record;
}

bool TrackIndex::endsWalk(int first, int position) const
{
    // With first 3 and a count of 5, the walk ends at position 7, as 7 - 3 + 1 = 5.
    return position - first + 1 >= records_[position].sectorCount;
}

bool TrackIndex::packIds(int c, int h, int r, int n, std::uint32_t& ids)
{
    const auto isByte = [](int id) { return id >= 0 && id <= 0xFF; };
    if (!isByte(c) || !isByte(h) || !isByte(r) || !isByte(n)) {
        return false;
    }
    ids = static_cast<std::uint32_t>(c) << 24 | static_cast<std::uint32_t>(h) << 16
          | static_cast<std::uint32_t>(r) << 8 | static_cast<std::uint32_t>(n);
    return true;
}

std::uint32_t TrackIndex::idsAt(int position) const
{
    return records_[position].ids;
}

void TrackIndex::sortByIds()
{
    // Sorting waits for the end because a later append() would leave the order and the tree stale.
    if (sorted_ || !ended_) {
        return;
    }
    sortedByIds_ = byIds_.get();
    sorted_ = true;
    if (size_ == 0) {
        return;
    }
    // The tree is as large as the chain needs, so that a short chain is
    // sorted in little time; positions past the chain never end a walk.
    leaves_ = 1;
    while (leaves_ < size_) {
        leaves_ *= 2;
    }
    const auto leaves = static_cast<std::size_t>(leaves_);
    for (int leaf = 0; leaf < leaves_; ++leaf) {
        // This is endsWalk() solved for `first`: position 7 with a count of 5 gives 3, so it can
        // end walks from 3 or earlier. Unused leaves get a value below every start.
        endTree_[leaves + static_cast<std::size_t>(leaf)] =
            leaf < size_ ? leaf + 1 - static_cast<std::int32_t>(records_[leaf].sectorCount) : INT32_MIN;
    }
    // Parents are filled after their children, down to the root at node 1. With a single leaf the
    // loop does not run, since that leaf is the root.
    for (std::size_t node = leaves - 1; node >= 1; --node) {
        endTree_[node] = std::max(endTree_[2 * node], endTree_[2 * node + 1]);
    }
    for (int i = 0; i < size_; ++i) {
        byIds_[i] = static_cast<std::uint64_t>(records_[i].ids) << 32 | static_cast<std::uint32_t>(i);
    }
    // A stable sort by the ids a byte at a time keeps equal ids in walk
    // order; it takes the same time whatever ids the file holds.
    std::uint64_t* from = byIds_.get();
    std::uint64_t* to = sortRoom_.get();
    // The low 32 bits need no pass, since positions start out ascending and each pass is stable.
    for (int shift = 32; shift < 64; shift += 8) {
        int counts[256] = {};
        for (int i = 0; i < size_; ++i) {
            ++counts[(from[i] >> shift) & 0xFF];
        }
        if (counts[(from[0] >> shift) & 0xFF] == size_) {
            continue;  // every record has the same byte here
        }
        int place = 0;
        // Turns counts into the first place of each byte value: 2, 0, 3 becomes 0, 2, 2.
        for (int& count : counts) {
            const int here = count;
            count = place;
            place += here;
        }
        for (int i = 0; i < size_; ++i) {
            to[counts[(from[i] >> shift) & 0xFF]++] = from[i];
        }
        std::swap(from, to);
    }
    // After an odd number of passes the result lies in sortRoom_, so both arrays must outlive the
    // sort.
    sortedByIds_ = from;
}

bool TrackIndex::sorted() const
{
    return sorted_;
}

int TrackIndex::firstWithIds(std::uint32_t ids, int first) const
{
    // An unsorted chain gives the same none as a failed search; sorted() tells them apart.
    if (!sorted_ || first < 0 || first >= size_) {
        return none;
    }
    // With the ids at positions 2 and 9 and first 3, the lower bound of (ids, 3) is the entry for
    // 9.
    const std::uint64_t wanted = static_cast<std::uint64_t>(ids) << 32 | static_cast<std::uint32_t>(first);
    const std::uint64_t* from = sortedByIds_;
    const std::uint64_t* to = from + size_;
    const std::uint64_t* found = std::lower_bound(from, to, wanted);
    // Without a later match, the bound falls on larger ids or past the end.
    if (found == to || (*found >> 32) != ids) {
        return none;
    }
    return static_cast<int>(*found & 0xFFFFFFFF);
}

int TrackIndex::walkEnd(int first) const
{
    if (!sorted_ || first < 0 || first >= size_) {
        return none;
    }
    return walkEndFrom(1, 0, leaves_, first);
}

// The first position in [low, high) and from `first` on whose walk-end
// value is at least `first`, within the subtree `node`.
int TrackIndex::walkEndFrom(std::size_t node, int low, int high, int first) const
{
    // Counts are at least 1, so a value never exceeds its own position, and one that reaches
    // `first` lies at or after it.
    if (high <= first || endTree_[node] < first) {
        return none;
    }
    if (high - low == 1) {
        return low;
    }
    const int middle = low + (high - low) / 2;
    // Left goes first to get the earliest position; it either holds the answer or is rejected at
    // once, so the search follows one path down.
    const int left = walkEndFrom(2 * node, low, middle, first);
    return left != none ? left : walkEndFrom(2 * node + 1, middle, high, first);
}
