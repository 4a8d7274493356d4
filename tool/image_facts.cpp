#include "tool/image_facts.h"

#include <cstdint>

namespace {

// The track table fills the end of the header, 4 bytes an entry.
constexpr int trackEntrySize = 4;
constexpr std::int64_t trackTableStart = D88Reader::headerSize - trackEntrySize * D88Reader::maxTracks;

static_assert(trackTableStart == 0x20);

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
    // The table ends at the first entry that overlaps a track already
    // listed. Only entries before that are looked at, since the bytes of
    // the track itself may read as any number at all.
    std::int64_t firstTrackOffset = INT64_MAX;
    for (int track = 0; track < D88Reader::maxTracks; ++track) {
        const std::int64_t entryEnd = trackTableStart + std::int64_t{trackEntrySize} * (track + 1);
        if (entryEnd > firstTrackOffset) {
            return track;
        }
        const std::int64_t offset = reader.trackOffset(track);
        if (offset > 0 && offset < firstTrackOffset) {
            firstTrackOffset = offset;
        }
    }
    return D88Reader::maxTracks;
}

bool trackPresent(D88Reader& reader, int track)
{
    std::uint8_t firstId[4];
    return reader.listSectorIds(track, firstId, sizeof firstId) > 0;
}
