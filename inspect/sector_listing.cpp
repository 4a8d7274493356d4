#include "inspect/sector_listing.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "reader/image_facts.h"

namespace {

// Records listed one by one, of which every sampleStep-th is kept.
constexpr int sampleStep = 16;
// The records of a walk are read a chunk at a time, from this many to the
// largest, each chunk twice as long as the one before, so that a walk that
// soon meets records listed before reads few of them.
constexpr int smallestChunk = sampleStep;
constexpr int largestChunk = 2048;

std::size_t listedSlotOf(std::int64_t offset, std::size_t slots)
{
    // Fibonacci hashing: the top bits of the product, as many as the table's
    // size (a power of two) needs.
    int shift = 64;
    for (std::size_t size = slots; size > 1; size /= 2) {
        --shift;
    }
    return static_cast<std::size_t>((static_cast<std::uint64_t>(offset) * 0x9E3779B97F4A7C15ULL) >> shift);
}

}  // namespace

std::uint64_t SectorListing::keyOf(const ListedSlot& slot)
{
    return slot.keyLow | static_cast<std::uint64_t>(slot.keyHighAndPlace & 0x3) << 32;
}

SectorListing::Listed SectorListing::listedOf(const ListedSlot& slot)
{
    return Listed{static_cast<std::int32_t>(slot.keyHighAndPlace >> 2 & 0x3F),
                  static_cast<std::int32_t>(slot.keyHighAndPlace >> 8 & 0xFF),
                  static_cast<std::int32_t>(slot.keyHighAndPlace >> 16), static_cast<std::int32_t>(slot.walkLength)};
}

bool SectorListing::findListed(std::int64_t offset, Listed& listed) const
{
    if (listed_.empty()) {
        return false;
    }
    const auto key = static_cast<std::uint64_t>(offset) + 1;
    for (std::size_t slot = listedSlotOf(offset, listed_.size());; slot = (slot + 1) & (listed_.size() - 1)) {
        const std::uint64_t held = keyOf(listed_[slot]);
        if (held == 0) {
            return false;
        }
        if (held == key) {
            listed = listedOf(listed_[slot]);
            return true;
        }
    }
}

void SectorListing::addListed(std::int64_t offset, const Listed& listed)
{
    if (4 * (listedCount_ + 1) > 3 * listed_.size()) {
        std::vector<ListedSlot> old(listed_.empty() ? 1024 : 2 * listed_.size(), ListedSlot{0, 0, 0});
        old.swap(listed_);
        listedCount_ = 0;
        for (const ListedSlot& s : old) {
            if (keyOf(s) != 0) {
                addListed(static_cast<std::int64_t>(keyOf(s) - 1), listedOf(s));
            }
        }
    }
    // Offsets below 2^34 - 1, images below 64, tracks below 164, places in
    // a walk below 65,535.
    const auto key = static_cast<std::uint64_t>(offset) + 1;
    const ListedSlot value{static_cast<std::uint32_t>(key),
                           static_cast<std::uint32_t>(key >> 32 & 0x3)
                               | static_cast<std::uint32_t>(listed.image & 0x3F) << 2
                               | static_cast<std::uint32_t>(listed.track & 0xFF) << 8
                               | static_cast<std::uint32_t>(listed.index & 0xFFFF) << 16,
                           static_cast<std::uint32_t>(listed.walkLength)};
    for (std::size_t slot = listedSlotOf(offset, listed_.size());; slot = (slot + 1) & (listed_.size() - 1)) {
        ListedSlot& s = listed_[slot];
        const std::uint64_t held = keyOf(s);
        if (held == 0 || held == key) {
            listedCount_ += held == 0 ? 1 : 0;
            s = value;
            return;
        }
    }
}

void SectorListing::listImage(D88Reader& reader, int image, WalkPieces& pieces)
{
    const int tableLength = trackTableLength(reader);
    for (int track = 0; track < tableLength; ++track) {
        const int length = reader.walkLength(track);
        if (length > 0) {
            listWalk(reader, image, track, length, pieces);
        }
    }
}

int SectorListing::heldInListing(D88Reader& reader, int image, const Listed& from, int held,
                                 const D88SectorRecord* at)
{
    // Of one walk, the records follow each other: the records of that
    // listing before this one, as many as are held here, end as this walk's
    // records do as far back as the two are the same.
    const int most = std::min({held, from.index, sampleStep - 1});
    if (most <= 0) {
        return 0;
    }
    std::array<D88SectorRecord, sampleStep> before{};
    if (from.image != image) {
        (void)reader.selectImage(from.image);
    }
    const int got = reader.listSectorRecords(from.track, from.index - most, before.data(), most);
    if (from.image != image) {
        (void)reader.selectImage(image);
    }
    int same = 0;
    while (same < got && same < most
           && before[static_cast<std::size_t>(most - 1 - same)].fileOffset == (at - 1 - same)->fileOffset) {
        ++same;
    }
    return got == most ? same : 0;
}

void SectorListing::listWalk(D88Reader& reader, int image, int track, int length, WalkPieces& pieces)
{
    pieces.walkStart(track, length);
    // The walk's records are read a chunk at a time, as they are listed: a
    // stretch listed before costs nothing. The last sampleStep - 1 records
    // not listed before are held back across chunks, so that a walk that
    // enters an earlier listing between its sampled records is named from
    // the record where it enters.
    walk_.resize(largestChunk + sampleStep);
    int chunkStart = 0;
    int chunkLength = 0;
    int chunk = smallestChunk;
    // The records not listed before, from `fresh` on, go out together.
    int fresh = 0;
    const auto sendFresh = [&](int end) {
        if (fresh < end) {
            pieces.records(std::span<const D88SectorRecord>{walk_.data() + (fresh - chunkStart),
                                                            static_cast<std::size_t>(end - fresh)});
        }
        fresh = end;
    };
    int i = 0;
    while (i < length) {
        if (i >= chunkStart + chunkLength) {
            const int held = std::max(fresh, i - (sampleStep - 1));
            sendFresh(held);
            std::copy(walk_.begin() + (held - chunkStart), walk_.begin() + (i - chunkStart), walk_.begin());
            chunkStart = held;
            const int read = reader.listSectorRecords(track, i, walk_.data() + (i - held), chunk);
            chunkLength = i - held + read;
            chunk = std::min(2 * chunk, largestChunk);
            if (read == 0) {
                break;  // the file gave out under the walk
            }
        }
        const D88SectorRecord& record = walk_[static_cast<std::size_t>(i - chunkStart)];
        Listed from{};
        if (!findListed(record.fileOffset, from)) {
            if (i % sampleStep == 0 || i == length - 1) {
                addListed(record.fileOffset, Listed{image, track, i, length});
            }
            ++i;
            continue;
        }
        // The records just before, not listed before here, may be that
        // listing's records before this one.
        const int back = heldInListing(reader, image, from, i - fresh, walk_.data() + (i - chunkStart));
        i -= back;
        from.index -= back;
        // The walk goes on through that listing's records, as far as either
        // goes.
        sendFresh(i);
        const int rest = from.walkLength - from.index;
        const int taken = std::min(length - i, rest);
        pieces.stretch(ListedStretch{from.image, from.track, from.index, taken, taken == rest});
        if (taken < length - i) {
            // This walk goes on past the end of that one: from here on, it is
            // the listing to name, so that a later walk through the same
            // records is one stretch of it, not a stretch of each walk that
            // ended on the way.
            addListed(walk_[static_cast<std::size_t>(i - chunkStart)].fileOffset, Listed{image, track, i, length});
        }
        i += taken;
        if (i >= chunkStart + chunkLength) {
            // Past what was read: the walk is read on from `i`.
            chunkStart = i;
            chunkLength = 0;
            chunk = smallestChunk;
        }
        fresh = i;
    }
    sendFresh(i);
    pieces.walkEnd();
}
