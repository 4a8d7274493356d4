#include "reader/d88_reader.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "reader/little_endian.h"
#include "reader/sector_address.h"
#include "reader/track_index.h"
#include "platform/file_system.h"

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
      pastLimit(0),
      diskSize(0),
      imageBase(0),
      trackTable{},
      media(-1),
      writeProtect(-1),
      failed(false),
      failedReason(0),
      openFailedReason(0),
      foundRecord(false),
      lastRecord{},
      nameBuffer{},
      windowStart(0),
      windowLength(0),
      windowAtEnd(false),
      walkFailed(false),
      chainUse{},
      walksStarted(0),
      index(nullptr)
{
}

D88Reader::~D88Reader()
{
    open(nullptr);
}

bool D88Reader::open(const char* path)
{
    reset();
    if (path == nullptr) {
        return true;
    }
    if (!allocateRoom()) {
        return false;
    }
    errno = 0;
    file = platform::openForReading(path);
    if (file == nullptr) {
        return openFailed(errno);
    }
    return startReading();
}

bool D88Reader::openStream(std::FILE* stream)
{
    reset();
    if (stream == nullptr) {
        return openFailed(EBADF);
    }
    if (!allocateRoom()) {
        (void)std::fclose(stream);
        return false;
    }
    file = stream;
    return startReading();
}

void D88Reader::reset()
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
    failedReason = 0;
    openFailedReason = 0;
    foundRecord = false;
    windowStart = 0;
    windowLength = 0;
    windowAtEnd = false;
    walkFailed = false;
    dropChains();
}

bool D88Reader::allocateRoom()
{
    // The window and the kept chains are allocated once for the reader's
    // life; without them there is no reading.
    if (!window) {
        window.reset(new (std::nothrow) std::uint8_t[windowSize]);
    }
    if (!window) {
        return openFailed(ENOMEM);
    }
    for (std::unique_ptr<TrackIndex>& chain : chains) {
        if (!chain) {
            chain.reset(new (std::nothrow) TrackIndex);
        }
        if (!chain || !chain->allocate()) {
            return openFailed(ENOMEM);
        }
    }
    index = chains[0].get();
    return true;
}

bool D88Reader::startReading()
{
    // The window is the stream's only buffer.
    if (std::setvbuf(file, nullptr, _IONBF, 0) != 0) {
        return openFailed(errno);
    }
    // Every read seeks to its records; a stream that cannot seek (a pipe)
    // would read as an empty file.
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::ftell(file) != 0) {
        return openFailed(errno);
    }
    scanImages();
    countImagesPastLimit();
    // A path that opens but cannot be read (a directory, say) is no more use
    // than one that does not open: the end of the file is not an error, a
    // failed read or seek is.
    if (failed) {
        return openFailed(failedReason);
    }
    return true;
}

bool D88Reader::openFailed(int reason)
{
    open(nullptr);
    openFailedReason = reason;
    return false;
}

void D88Reader::close()
{
    open(nullptr);
}

bool D88Reader::readFailed() const
{
    return failed;
}

int D88Reader::readError() const
{
    return failedReason;
}

int D88Reader::openError() const
{
    return openFailedReason;
}

void D88Reader::noteFailure()
{
    if (!failed) {
        failed = true;
        failedReason = errno;
    }
    walkFailed = true;
}

// Fills the window from a file offset with at least `size` bytes, as far as
// the file holds them; false when nothing could be read there. Offsets that
// are negative or that the stream cannot represent read nothing, as the end
// of the file does.
bool D88Reader::fillWindow(std::int64_t offset, std::size_t size)
{
    // A read that goes on from the window (a walk over records that lie
    // close together) takes the whole window; one that jumps (to records
    // far apart) takes no more than a small block, so that a sparse walk
    // does not read the bytes it skips.
    constexpr std::size_t smallFill = 4096;
    const bool goesOn = offset >= windowStart && offset <= windowStart + static_cast<std::int64_t>(windowLength);
    const std::size_t fill = goesOn ? windowSize : (size > smallFill ? size : smallFill);
    windowStart = offset;
    windowLength = 0;
    windowAtEnd = false;
    if (offset < 0 || offset > LONG_MAX) {
        return false;
    }
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) {
        noteFailure();
        return false;
    }
    windowLength = std::fread(window.get(), 1, fill, file);
    if (windowLength < fill) {
        if (std::ferror(file) != 0) {
            noteFailure();
            // What follows the failure is not known to be the end.
            return windowLength > 0;
        }
        windowAtEnd = true;
    }
    return windowLength > 0;
}

std::size_t D88Reader::readAt(std::int64_t offset, std::uint8_t* dest, std::size_t size)
{
    if (offset < 0 || size > windowSize) {
        return 0;
    }
    const std::int64_t windowEnd = windowStart + static_cast<std::int64_t>(windowLength);
    const std::int64_t wantedEnd = offset + static_cast<std::int64_t>(size);
    const bool inWindow = offset >= windowStart && (wantedEnd <= windowEnd || (windowAtEnd && offset <= windowEnd));
    if (!inWindow && !fillWindow(offset, size)) {
        return 0;
    }
    const std::int64_t held = windowStart + static_cast<std::int64_t>(windowLength) - offset;
    const std::size_t got = held < static_cast<std::int64_t>(size) ? static_cast<std::size_t>(held) : size;
    std::memcpy(dest, window.get() + (offset - windowStart), got);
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
        if (readAt(offset, header, headerSize) != headerSize) {
            return;
        }
        offset += readLe32(header + diskSizeOffset);
        ++count;
    }
}

void D88Reader::countImagesPastLimit()
{
    pastLimit = 0;
    if (count < maxImages) {
        return;
    }
    std::int64_t offset = imageStart[maxImages - 1];
    std::uint8_t stepField[4];
    // Only the disk-size field and the header's last byte are read, so that
    // a file of many images costs a few bytes' reading for each.
    while (pastLimit < maxImagesCountedPastLimit && readAt(offset + diskSizeOffset, stepField, 4) == 4) {
        const std::int32_t step = readLe32(stepField);
        offset += step;
        std::uint8_t last = 0;
        if (step <= 0 || offset > INT32_MAX || readAt(offset + headerSize - 1, &last, 1) != 1) {
            return;
        }
        ++pastLimit;
    }
}

int D88Reader::imageCount() const
{
    return count;
}

int D88Reader::imagesPastLimit() const
{
    return file != nullptr ? pastLimit : 0;
}

bool D88Reader::selectImage(int image)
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
    if (image < 0 || image >= count) {
        return false;
    }

    imageBase = imageStart[image];
    // The scan read this header whole; should the file have changed since,
    // the missing bytes read as zero.
    std::uint8_t header[headerSize] = {};
    (void)readAt(imageBase, header, headerSize);
    for (std::size_t track = 0; track < maxTracks; ++track) {
        trackTable[track] = readLe32(header + trackTableOffset + 4 * track);
    }
    media = header[mediaOffset];
    writeProtect = header[writeProtectionOffset];
    diskSize = readLe32(header + diskSizeOffset);
    for (int i = 0; i < nameLength && header[nameOffset + i] != 0; ++i) {
        nameBuffer[i] = static_cast<char>(header[nameOffset + i]);
    }
    current = image;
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

int D88Reader::imageOffset(int image) const
{
    if (image < 0 || image >= count) {
        return -1;
    }
    return imageStart[image];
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

std::size_t D88Reader::readBytes(std::int64_t offset, std::uint8_t* dest, std::size_t size)
{
    // Straight from the file, not through the window: no byte beyond those
    // asked for is read, so a fault there is not this read's.
    if (file == nullptr || offset < 0 || offset > LONG_MAX) {
        return 0;
    }
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) {
        noteFailure();
        return 0;
    }
    const std::size_t got = std::fread(dest, 1, size, file);
    if (got < size && std::ferror(file) != 0) {
        noteFailure();
    }
    return got;
}

void D88Reader::setSectorRange(int first, int last)
{
    firstSectorId = first;
    lastSectorId = last;
}

bool D88Reader::trackStart(int track, std::int64_t& start) const
{
    if (file == nullptr || track < 0 || track >= maxTracks) {
        return false;
    }
    const std::int32_t offset = trackTable[track];
    // An offset equal to the disk size still passes, as it always has.
    if (offset == 0 || offset > diskSize) {
        return false;
    }
    start = static_cast<std::int64_t>(imageBase) + offset;
    return true;
}

int D88Reader::keepWalkFrom(std::int64_t start)
{
    ++walksStarted;
    int oldest = 0;
    for (int k = 0; k < keptChains; ++k) {
        const int first = chains[k]->positionOf(start);
        if (first != TrackIndex::none) {
            index = chains[k].get();
            chainUse[k] = walksStarted;
            return first;
        }
        if (chainUse[k] < chainUse[oldest]) {
            oldest = k;
        }
    }
    // A chain that has not reached this offset yet is not walked on to find
    // it: the track starts a chain of its own.
    index = chains[oldest].get();
    chainUse[oldest] = walksStarted;
    index->start(start);
    return 0;
}

bool D88Reader::walkOneMore()
{
    if (index->ended()) {
        return false;
    }
    const std::int64_t at = index->nextOffset();
    std::uint8_t bytes[sectorHeaderSize];
    if (readAt(at, bytes, sectorHeaderSize) != sectorHeaderSize) {
        index->end();
        return false;
    }
    return index->append(decodeSectorHeader(bytes, at));
}

void D88Reader::forgetFailedWalk()
{
    if (walkFailed) {
        dropChains();
    }
    walkFailed = false;
}

void D88Reader::dropChains()
{
    for (int k = 0; k < keptChains; ++k) {
        if (chains[k]) {
            chains[k]->drop();
        }
        chainUse[k] = 0;
    }
    walksStarted = 0;
}

bool D88Reader::recordOfWalk(int first, int step)
{
    return first + step < index->size() || walkOneMore();
}

int D88Reader::searchWalk(int first, std::uint32_t ids)
{
    // A short walk is searched record by record, only as far as the first
    // match, as a floppy controller would.
    constexpr int shortWalk = 64;
    if (!index->sorted() && index->size() - first <= shortWalk) {
        for (int step = 0; step < shortWalk; ++step) {
            const int position = first + step;
            if (!recordOfWalk(first, step)) {
                return index->full() ? chainTooShort : TrackIndex::none;
            }
            if (index->idsAt(position) == ids) {
                return position;
            }
            if (index->endsWalk(first, position)) {
                return TrackIndex::none;
            }
        }
    }
    // A long one: the chain is read to its end once, and then looked up.
    if (!index->sorted()) {
        while (walkOneMore()) {
        }
        index->sortByIds();
    }
    const int found = index->firstWithIds(ids, first);
    const int last = index->walkEnd(first);
    if (last != TrackIndex::none) {
        return found != TrackIndex::none && found <= last ? found : TrackIndex::none;
    }
    if (found != TrackIndex::none) {
        return found;
    }
    return index->full() ? chainTooShort : TrackIndex::none;
}

int D88Reader::findRecord(int track, int c, int h, int r, int n)
{
    std::uint32_t ids = 0;
    std::int64_t start = 0;
    if (!trackStart(track, start) || !TrackIndex::packIds(c, h, r, n, ids)) {
        return TrackIndex::none;
    }
    const int found = searchWalk(keepWalkFrom(start), ids);
    if (found != chainTooShort) {
        return found;
    }
    // A chain from the track's own first record holds its whole walk.
    index->start(start);
    return searchWalk(0, ids);
}

int D88Reader::readSector(int track, int c, int h, int r, int n, std::uint8_t* dest, int capacity)
{
    foundRecord = false;
    int copied = 0;
    // First match wins.
    const int position = findRecord(track, c, h, r, n);
    if (position != TrackIndex::none) {
        foundRecord = true;
        lastRecord = index->record(position);
        const int wanted = lastRecord.dataSize < capacity ? lastRecord.dataSize : capacity;
        if (wanted > 0) {
            // Data cut short by the end of the file yields what the file held.
            copied = static_cast<int>(
                readAt(lastRecord.fileOffset + sectorHeaderSize, dest, static_cast<std::size_t>(wanted)));
        }
    }
    forgetFailedWalk();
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

template <typename Visit>
void D88Reader::listWalk(int track, int most, Visit visit)
{
    std::int64_t start = 0;
    if (most < 1 || !trackStart(track, start)) {
        return;
    }
    int first = keepWalkFrom(start);
    for (int step = 0; step < most; ++step) {
        if (!recordOfWalk(first, step)) {
            if (!index->full()) {
                break;
            }
            // A chain from the track's own first record holds its whole
            // walk; the records listed so far are listed again alike.
            index->start(start);
            first = 0;
            step = -1;
            continue;
        }
        visit(step, first + step);
        if (index->endsWalk(first, first + step)) {
            break;
        }
    }
}

int D88Reader::listSectorIds(int track, std::uint8_t* dest, int capacity)
{
    int written = 0;
    listWalk(track, capacity / 4, [&](int step, int position) {
        const std::uint32_t ids = index->idsAt(position);
        std::uint8_t* entry = dest + 4 * static_cast<std::size_t>(step);
        entry[0] = static_cast<std::uint8_t>(ids >> 24);
        entry[1] = static_cast<std::uint8_t>(ids >> 16);
        entry[2] = static_cast<std::uint8_t>(ids >> 8);
        entry[3] = static_cast<std::uint8_t>(ids);
        written = 4 * (step + 1);
    });
    forgetFailedWalk();
    return written;
}

int D88Reader::listSectorRecords(int track, D88SectorRecord* dest, int capacity)
{
    int stored = 0;
    listWalk(track, capacity, [&](int step, int position) {
        dest[step] = index->record(position);
        stored = step + 1;
    });
    forgetFailedWalk();
    return stored;
}

const D88SectorRecord* D88Reader::lastFoundRecord() const
{
    return foundRecord ? &lastRecord : nullptr;
}
