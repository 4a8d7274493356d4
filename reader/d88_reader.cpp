#include "reader/d88_reader.h"

#include <climits>
#include <cstring>

#include "reader/little_endian.h"
#include "reader/sector_address.h"

namespace {

constexpr int nameOffset = 0x00;
constexpr int nameLength = 16;
constexpr int writeProtectionOffset = 0x1A;
constexpr int mediaOffset = 0x1B;
constexpr int diskSizeOffset = 0x1C;
constexpr int trackTableOffset = 0x20;

constexpr int sectorHeaderSize = 16;
constexpr int sectorCountOffset = 4;
constexpr int densityOffset = 6;
constexpr int deletedOffset = 7;
constexpr int statusOffset = 8;
constexpr int dataSizeOffset = 14;

D88SectorRecord decodeSectorHeader(const std::uint8_t* bytes, std::int64_t fileOffset)
{
    D88SectorRecord record;
    record.c = bytes[0];
    record.h = bytes[1];
    record.r = bytes[2];
    record.n = bytes[3];
    record.sectorCount = readLe16(bytes + sectorCountOffset);
    record.density = bytes[densityOffset];
    record.deleted = bytes[deletedOffset];
    record.status = bytes[statusOffset];
    record.dataSize = readLe16(bytes + dataSizeOffset);
    record.fileOffset = fileOffset;
    return record;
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
      writeProtect(-1),
      failed(false),
      foundRecord(false),
      lastRecord{},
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
    writeProtect = -1;
    failed = false;
    foundRecord = false;
    if (path == nullptr) {
        return true;
    }

    file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    // Every read seeks to its records; a stream that cannot seek (a pipe)
    // would read as an empty file.
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::ftell(file) != 0) {
        open(nullptr);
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

void D88Reader::close()
{
    open(nullptr);
}

bool D88Reader::readFailed() const
{
    return failed;
}

// Seeks to an absolute file offset, refusing offsets that are negative or
// that the stream cannot represent.
bool D88Reader::seekTo(std::int64_t offset)
{
    if (offset < 0 || offset > LONG_MAX) {
        return false;
    }
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) {
        failed = true;
        return false;
    }
    return true;
}

// Reads up to `size` bytes; a short read at the end of the file is not a
// failure, one the stream flags as an error is.
std::size_t D88Reader::readBytes(std::uint8_t* dest, std::size_t size)
{
    const std::size_t got = std::fread(dest, 1, size, file);
    if (got < size && std::ferror(file) != 0) {
        failed = true;
    }
    return got;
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
        if (!seekTo(offset) || readBytes(header, headerSize) != headerSize) {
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
    writeProtect = -1;
    diskSize = 0;
    foundRecord = false;
    std::memset(nameBuffer, 0, sizeof nameBuffer);
    if (index < 0 || index >= count) {
        return false;
    }

    imageBase = imageStart[index];
    // The scan read this header whole; should the file have changed since,
    // the missing bytes read as zero.
    std::uint8_t header[headerSize] = {};
    if (seekTo(imageBase)) {
        (void)readBytes(header, headerSize);
    }
    for (std::size_t track = 0; track < maxTracks; ++track) {
        trackTable[track] = readLe32(header + trackTableOffset + 4 * track);
    }
    media = header[mediaOffset];
    writeProtect = header[writeProtectionOffset];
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

int D88Reader::writeProtection() const
{
    return current < 0 ? -1 : writeProtect;
}

void D88Reader::setSectorRange(int first, int last)
{
    firstSectorId = first;
    lastSectorId = last;
}

template <typename Visit>
void D88Reader::walkTrack(int track, Visit visit)
{
    if (file == nullptr || track < 0 || track >= maxTracks) {
        return;
    }
    const std::int32_t offset = trackTable[track];
    // An offset equal to the disk size still passes, as it always has.
    if (offset == 0 || offset > diskSize) {
        return;
    }
    std::int64_t at = static_cast<std::int64_t>(imageBase) + offset;
    if (!seekTo(at)) {
        return;
    }
    // The walk ends at a header that cannot be read whole, at a record whose
    // sector count is 0, and once it has walked as many records as the count
    // of the record just read says the track holds.
    for (int position = 0;; ++position) {
        std::uint8_t bytes[sectorHeaderSize];
        if (readBytes(bytes, sectorHeaderSize) != sectorHeaderSize) {
            return;
        }
        const D88SectorRecord record = decodeSectorHeader(bytes, at);
        if (record.sectorCount == 0 || !visit(record)) {
            return;
        }
        if (position + 1 >= record.sectorCount) {
            return;
        }
        at += sectorHeaderSize + record.dataSize;
        if (!seekTo(at)) {
            return;
        }
    }
}

int D88Reader::readSector(int track, int c, int h, int r, int n, std::uint8_t* dest, int capacity)
{
    foundRecord = false;
    int copied = 0;
    // First match wins.
    walkTrack(track, [&](const D88SectorRecord& record) {
        if (record.c != c || record.h != h || record.r != r || record.n != n) {
            return true;
        }
        foundRecord = true;
        lastRecord = record;
        const int wanted = record.dataSize < capacity ? record.dataSize : capacity;
        if (wanted > 0) {
            // Data cut short by the end of the file yields what the file held.
            copied = static_cast<int>(readBytes(dest, static_cast<std::size_t>(wanted)));
        }
        return false;
    });
    return copied;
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
    int written = 0;
    if (capacity < 4) {
        return 0;
    }
    walkTrack(track, [&](const D88SectorRecord& record) {
        dest[written] = static_cast<std::uint8_t>(record.c);
        dest[written + 1] = static_cast<std::uint8_t>(record.h);
        dest[written + 2] = static_cast<std::uint8_t>(record.r);
        dest[written + 3] = static_cast<std::uint8_t>(record.n);
        written += 4;
        return written + 4 <= capacity;
    });
    return written;
}

int D88Reader::listSectorRecords(int track, D88SectorRecord* dest, int capacity)
{
    int stored = 0;
    if (capacity < 1) {
        return 0;
    }
    walkTrack(track, [&](const D88SectorRecord& record) {
        dest[stored] = record;
        ++stored;
        return stored < capacity;
    });
    return stored;
}

const D88SectorRecord* D88Reader::lastFoundRecord() const
{
    return foundRecord ? &lastRecord : nullptr;
}
