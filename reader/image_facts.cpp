#include "reader/image_facts.h"

#include <cstdint>

namespace {

// The track table fills the end of the header, 4 bytes an entry.
constexpr int trackEntrySize = 4;
constexpr std::int64_t trackTableStart = D88Reader::headerSize - trackEntrySize * D88Reader::maxTracks;
static_assert(trackTableStart == 0x20);

// Some files start their first track at 0x2A0, right after a table of 160
// entries; the header's last four entries are then that track's bytes.
constexpr int shortestTrackTable = 160;
constexpr std::int64_t earliestFirstTrack = trackTableStart + static_cast<std::int64_t>(trackEntrySize) * shortestTrackTable;

}  // namespace

const char* mediaTypeName(int mediaType)
{
    switch (mediaType) {
    case 0x00:
        return "2D";
    case 0x10:
        return "2DD";
    case 0x20:
        return "2HD";
    case 0x30:
        return "1D";
    case 0x40:
        return "1DD";
    default:
        return "unknown";
    }
}

int trackTableLength(const D88Reader& reader)
{
    // The first 160 entries are a table in every layout. A first track that
    // starts inside the header ends the table there; an entry pointing
    // before 0x2A0 is a damaged entry, not the start of the tracks.
    std::int64_t firstTrack = D88Reader::headerSize;
    for (int track = 0; track < shortestTrackTable; ++track) {
        const std::int64_t offset = reader.trackOffset(track);
        if (offset >= earliestFirstTrack && offset < firstTrack) {
            firstTrack = offset;
        }
    }
    return static_cast<int>((firstTrack - trackTableStart) / trackEntrySize);
}

bool trackPresent(D88Reader& reader, int track)
{
    std::uint8_t firstId[4];
    return reader.listSectorIds(track, firstId, sizeof firstId) > 0;
}
