#include "reader/d88_reader.h"

#include <climits>
#include <cstring>

#include "reader/little_endian.h"
#include "reader/sector_address.h"

namespace {

constexpr int nameOffset = 0x00;
constexpr int nameLength = 16;
constexpr int mediaOffset = 0x1B;
constexpr int diskSizeOffset = 0x1C;
constexpr int trackTableOffset = 0x20;

constexpr int sectorHeaderSize = 16;
constexpr int sectorCountOffset = 4;
constexpr int dataSizeOffset = 14;

// Seeks to an absolute file offset, refusing offsets that are negative or
// that the stream cannot represent.
bool seekTo(std::FILE* file, std::int64_t offset)
{
    if (offset < 0 || offset > LONG_MAX) {
        return false;
    }
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}

struct SectorHeader {
    int c;
    int h;
    int r;
    int n;
    int sectorCount;
    int dataSize;
};

SectorHeader decodeSectorHeader(const std::uint8_t* bytes)
{
    return SectorHeader{
        bytes[0],
        bytes[1],
        bytes[2],
        bytes[3],
        readLe16(bytes + sectorCountOffset),
        readLe16(bytes + dataSizeOffset),
    };
}

}  // namespace

D88Reader::D88Reader() noexcept
    : file(nullptr),
      current(-1),
      count(0),
      firstSectorId(1),
      lastSectorId(16),
      imageStart{},
      diskSize(0),
      imageBase(0),
      trackTable{},
      media(-1),
      nameBuffer{}
{
}

D88Reader::~D88Reader()
{
    open(nullptr);
}

bool D88Reader::open(const char* path)
{
    if (file != nullptr) {
        // Nothing was written to it, so there is nothing its close could lose.
        (void)std::fclose(file);
    }
    file = nullptr;
    count = 0;
    current = -1;
    media = -1;
    if (path == nullptr) {
        return true;
    }

    file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    scanImages();
    // A path that opens but cannot be read (a directory, say) is no more use
    // than one that does not open: the end of the file is not an error, a
    // failed read is.
    if (std::ferror(file) != 0) {
        open(nullptr);
        return false;
    }
    return true;
}

void D88Reader::scanImages()
{
    // The disk-size field is trusted as the step to the next image; the
    // running offset is kept in 64 bits so that no field can overflow it.
    std::int64_t offset = 0;
    count = 0;
    while (count < maxImages) {
        if (offset < 0 || offset > INT32_MAX) {
            return;
        }
        imageStart[count] = static_cast<std::int32_t>(offset);
        std::uint8_t header[headerSize];
        if (!seekTo(file, offset) || std::fread(header, 1, headerSize, file) != headerSize) {
            return;
        }
        offset += readLe32(header + diskSizeOffset);
        ++count;
    }
}

int D88Reader::imageCount() const
{
    return count;
}

bool D88Reader::selectImage(int index)
{
    if (file == nullptr) {
        return false;
    }
    imageBase = -1;
    current = -1;
    media = -1;
    diskSize = 0;
    std::memset(nameBuffer, 0, sizeof nameBuffer);
    if (index < 0 || index >= count) {
        return false;
    }

    imageBase = imageStart[index];
    // The scan read this header whole; should the file have changed since,
    // the missing bytes read as zero.
    std::uint8_t header[headerSize] = {};
    if (seekTo(file, imageBase)) {
        (void)std::fread(header, 1, headerSize, file);
    }
    for (std::size_t track = 0; track < maxTracks; ++track) {
        trackTable[track] = readLe32(header + trackTableOffset + 4 * track);
    }
    media = header[mediaOffset];
    diskSize = readLe32(header + diskSizeOffset);
    for (int i = 0; i < nameLength && header[nameOffset + i] != 0; ++i) {
        nameBuffer[i] = static_cast<char>(header[nameOffset + i]);
    }
    current = index;
    return true;
}

int D88Reader::currentImage() const
{
    return current;
}

const char* D88Reader::diskName() const
{
    return nameBuffer;
}

int D88Reader::mediaType() const
{
    return media;
}

int D88Reader::imageOffset(int index) const
{
    if (index < 0 || index >= count) {
        return -1;
    }
    return imageStart[index];
}

int D88Reader::diskSizeField() const
{
    // A closed or reopened reader keeps the last header it read; it is not
    // the selected image's.
    return current < 0 ? 0 : diskSize;
}

int D88Reader::trackOffset(int track) const
{
    if (current < 0 || track < 0 || track >= maxTracks) {
        return 0;
    }
    return trackTable[track];
}

void D88Reader::setSectorRange(int first, int last)
{
    firstSectorId = first;
    lastSectorId = last;
}

bool D88Reader::seekToTrack(int track)
{
    if (file == nullptr || track < 0 || track >= maxTracks) {
        return false;
    }
    const std::int32_t offset = trackTable[track];
    // An offset equal to the disk size still passes, as it always has.
    if (offset == 0 || offset > diskSize) {
        return false;
    }
    return seekTo(file, static_cast<std::int64_t>(imageBase) + offset);
}

bool D88Reader::readSectorHeader(std::uint8_t* header)
{
    return std::fread(header, 1, sectorHeaderSize, file) == sectorHeaderSize;
}

int D88Reader::readSector(int track, int c, int h, int r, int n, std::uint8_t* dest, int capacity)
{
    if (!seekToTrack(track)) {
        return 0;
    }
    // The walk ends at a header that cannot be read whole, at a record whose
    // sector count is 0, and once it has walked as many records as the count
    // of the record just read says the track holds.
    for (int position = 0;; ++position) {
        std::uint8_t bytes[sectorHeaderSize];
        if (!readSectorHeader(bytes)) {
            return 0;
        }
        const SectorHeader header = decodeSectorHeader(bytes);
        if (header.sectorCount == 0) {
            return 0;
        }
        if (header.c == c && header.h == h && header.r == r && header.n == n) {
            const int wanted = header.dataSize < capacity ? header.dataSize : capacity;
            if (wanted <= 0) {
                return 0;
            }
            // Data cut short by the end of the file yields what the file held.
            return static_cast<int>(std::fread(dest, 1, static_cast<std::size_t>(wanted), file));
        }
        if (std::fseek(file, header.dataSize, SEEK_CUR) != 0) {
            return 0;
        }
        if (position + 1 >= header.sectorCount) {
            return 0;
        }
    }
}

int D88Reader::readSectors(int track, int c, int h, int r, int n, std::uint8_t* dest, int length)
{
    if (n < 0 || n > largestSizeCode) {
        return 0;
    }
    int piece = 128 << n;
    int total = 0;
    SectorAddress at{track, c, h, r, n};
    while (total < length) {
        if (piece > length - total) {
            piece = length - total;
        }
        const int got = readSector(at.track, at.c, at.h, at.r, at.n, dest + total, piece);
        if (got < piece) {
            return total;
        }
        total += piece;
        // A found sector has ids in 0 ... 255 and a track below 164, so
        // stepping on from it cannot overflow.
        at = nextSectorOfRun(at, firstSectorId, lastSectorId);
    }
    return total;
}

int D88Reader::listSectorIds(int track, std::uint8_t* dest, int capacity)
{
    if (!seekToTrack(track)) {
        return 0;
    }
    int written = 0;
    for (int position = 0; written + 4 <= capacity; ++position) {
        std::uint8_t bytes[sectorHeaderSize];
        if (!readSectorHeader(bytes)) {
            break;
        }
        const SectorHeader header = decodeSectorHeader(bytes);
        if (header.sectorCount == 0) {
            break;
        }
        dest[written] = static_cast<std::uint8_t>(header.c);
        dest[written + 1] = static_cast<std::uint8_t>(header.h);
        dest[written + 2] = static_cast<std::uint8_t>(header.r);
        dest[written + 3] = static_cast<std::uint8_t>(header.n);
        written += 4;
        if (std::fseek(file, header.dataSize, SEEK_CUR) != 0 || position + 1 >= header.sectorCount) {
            break;
        }
    }
    return written;
}
