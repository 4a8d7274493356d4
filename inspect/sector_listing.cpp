#include "inspect/sector_listing.h"

#include <algorithm>
#include <cstddef>

#include "reader/image_facts.h"

namespace {

// Records listed one by one, of which every sampleStep-th is kept.
constexpr int sampleStep = 16;
// The records of a walk are read a chunk at a time, from this many to the
// largest, each chunk twice as long as the one before, so that a walk that
// soon meets records listed before reads few of them.
constexpr int smallestChunk = sampleStep;
constexpr int largestChunk = 2048;

}  // namespace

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

void SectorListing::listWalk(D88Reader& reader, int image, int track, int length, WalkPieces& pieces)
{
    pieces.walkStart(track, length);
    // The walk's records are read a chunk at a time, as they are listed: a
    // stretch listed before costs nothing.
    walk_.resize(largestChunk);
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
            sendFresh(i);
            chunkStart = i;
            chunkLength = reader.listSectorRecords(track, i, walk_.data(), chunk);
            chunk = std::min(2 * chunk, largestChunk);
            if (chunkLength == 0) {
                break;  // the file gave out under the walk
            }
        }
        const D88SectorRecord& record = walk_[static_cast<std::size_t>(i - chunkStart)];
        const auto seen = listed_.find(record.fileOffset);
        if (seen == listed_.end()) {
            if (i % sampleStep == 0) {
                listed_.emplace(record.fileOffset, Listed{image, track, i, length});
            }
            ++i;
            continue;
        }
        // The walk goes on through that listing's records, as far as either
        // goes.
        sendFresh(i);
        const Listed from = seen->second;
        const int rest = from.walkLength - from.index;
        const int taken = std::min(length - i, rest);
        pieces.stretch(ListedStretch{from.image, from.track, from.index, taken, taken == rest});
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
