#include "reader/d88_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/file_position.h"
#include "platform/file_system.h"
#include "reader/little_endian.h"
#include "reader/record_index.h"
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

RecordIndex::Header decodeSectorHeader(const std::uint8_t* bytes)
{
    RecordIndex::Header header{};
    RecordIndex::Kept& kept = header.kept;
    kept.ids = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16
               | static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
    kept.sectorCount = readLe16(bytes + sectorCountOffset);
    kept.dataSize = readLe16(bytes + dataSizeOffset);
    header.flags.density = bytes[densityOffset];
    header.flags.deleted = bytes[deletedOffset];
    header.flags.status = bytes[statusOffset];
    return header;
}

// The four ids of a record in one number, for comparing; ids outside
// 0 ... 255 have none.
bool packIds(int c, int h, int r, int n, std::uint32_t& ids)
{
    const auto isByte = [](int id) { return id >= 0 && id <= 0xFF; };
    if (!isByte(c) || !isByte(h) || !isByte(r) || !isByte(n)) {
        return false;
    }
    ids = static_cast<std::uint32_t>(c) << 24 | static_cast<std::uint32_t>(h) << 16
          | static_cast<std::uint32_t>(r) << 8 | static_cast<std::uint32_t>(n);
    return true;
}

// Whether a walk whose threshold is `threshold` ends with this record.
bool endsWalk(int position, const RecordIndex::Kept& kept, std::int64_t threshold)
{
    return std::int64_t{position} + 1 - kept.sectorCount >= threshold;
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
      keptLimit(keptBytesLimit)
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
    // Opened first, so that a file that cannot be opened says why, not that
    // there was no room to read it.
    errno = 0;
    file = platform::openForReading(path);
    if (file == nullptr) {
        return openFailed(errno);
    }
    if (!allocateRoom()) {
        return false;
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
    if (records) {
        records->clear();
    }
}

bool D88Reader::allocateRoom()
{
    // The window and the index are allocated once for the reader's life;
    // without them there is no reading.
    if (!window) {
        window.reset(new (std::nothrow) std::uint8_t[windowSize]);
    }
    if (!records) {
        // Its members allocate as they are made, and throw when they cannot.
        try {
            records.reset(new (std::nothrow) RecordIndex);
        } catch (const std::bad_alloc&) {
            records.reset();
        }
    }
    if (!window || !records) {
        return openFailed(ENOMEM);
    }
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
    if (!platform::seekFile(file, 0)) {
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

// Fills the window from a file offset with as much of the file as it holds
// from there; false when nothing could be read there. A read that does not
// continue from the window reads ahead the whole window all the same, so
// that records far apart cost one read for each window, not one for each
// record. Only the `needed` bytes count: a read ahead that fails (a bad
// block past them) is tried again for those alone, and fails the file only
// if they cannot be read. Negative offsets read nothing, as the end of the
// file does.
bool D88Reader::fillWindow(std::int64_t offset, std::size_t needed)
{
    // A read just before the window (tracks that each start a record or so
    // earlier than the one before) takes the window that ends where it ends,
    // so that the next such read finds its bytes there too.
    std::int64_t from = offset;
    if (windowLength > 0 && offset < windowStart && windowStart - offset < static_cast<std::int64_t>(windowSize)) {
        from = std::max<std::int64_t>(0, offset + static_cast<std::int64_t>(needed) - static_cast<std::int64_t>(windowSize));
    }
    windowStart = from;
    windowLength = 0;
    windowAtEnd = false;
    if (offset < 0) {
        return false;
    }
    std::size_t fill = windowSize;
    for (;;) {
        if (!platform::seekFile(file, windowStart)) {
            noteFailure();
            return false;
        }
        windowLength = std::fread(window.get(), 1, fill, file);
        if (windowLength == fill) {
            return true;
        }
        if (std::ferror(file) == 0) {
            windowAtEnd = true;
            return windowLength > 0;
        }
        if (fill == needed) {
            break;
        }
        std::clearerr(file);
        // Only the bytes needed, from where they start.
        windowStart = offset;
        fill = needed;
    }
    if (windowLength < needed) {
        noteFailure();
    } else {
        std::clearerr(file);
    }
    // What follows the failure is not known to be the end.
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
    if (held <= 0) {
        return 0;  // the file ends before the offset
    }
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

bool D88Reader::walkStart(std::int64_t start, RecordPlace& place)
{
    RecordIndex::Place kept;
    const RecordIndex::Known known = records->find(start, kept);
    if (known == RecordIndex::Known::kept) {
        place = RecordPlace{kept.run, kept.position};
        return true;
    }
    if (known == RecordIndex::Known::end) {
        return false;
    }
    std::uint8_t bytes[sectorHeaderSize];
    if (readAt(start, bytes, sectorHeaderSize) != sectorHeaderSize) {
        return false;
    }
    const RecordIndex::Header header = decodeSectorHeader(bytes);
    if (header.kept.sectorCount == 0) {
        records->markEnd(start);
        return false;
    }
    kept = records->startRun(start, header);
    place = RecordPlace{kept.run, kept.position};
    return true;
}

int D88Reader::readOn(int run, RecordPlace& goesOn)
{
    constexpr int runEnds = 0;
    constexpr int recordAdded = 1;
    constexpr int goesElsewhere = 2;
    const std::int64_t at = records->nextOffset(run);
    RecordIndex::Place kept;
    RecordIndex::Header header{};
    const RecordIndex::Known known = records->find(at, kept);
    const bool found = known == RecordIndex::Known::kept;
    if (!found) {
        std::uint8_t bytes[sectorHeaderSize];
        if (known == RecordIndex::Known::end || readAt(at, bytes, sectorHeaderSize) != sectorHeaderSize) {
            records->end(run);
            return runEnds;
        }
        header = decodeSectorHeader(bytes);
        if (header.kept.sectorCount == 0) {
            records->markEnd(at);
            records->end(run);
            return runEnds;
        }
    }
    RecordIndex::Place there;
    const RecordIndex::Step step = records->extend(run, found ? &kept : nullptr, header, there);
    if (step == RecordIndex::Step::appended) {
        return recordAdded;
    }
    goesOn = RecordPlace{there.run, there.position};
    return goesElsewhere;
}

void D88Reader::endWalk()
{
    if (walkFailed) {
        records->clear();
    } else {
        records->trim(keptLimit);
    }
    walkFailed = false;
}

void D88Reader::setKeptBytesLimit(std::size_t bytes)
{
    keptLimit = bytes;
}

std::size_t D88Reader::keptRecordBytes() const
{
    return records ? records->bytes() : 0;
}

bool D88Reader::findRecord(int track, int c, int h, int r, int n, RecordPlace& found)
{
    std::uint32_t ids = 0;
    std::int64_t start = 0;
    RecordPlace at{};
    if (!trackStart(track, start) || !packIds(c, h, r, n, ids) || !walkStart(start, at)) {
        return false;
    }
    int run = at.run;
    int from = at.position;
    // Records walked before `from`, in the runs the walk came through.
    std::int64_t steps = 0;
    for (;;) {
        const std::int64_t threshold = from - steps;
        // First match wins: the first record with these ids, unless the walk
        // ends before it.
        const int match = records->firstWithIds(run, ids, from);
        const int limit = match != RecordIndex::none ? match : records->high(run);
        if (records->firstWalkEnd(run, from, limit, threshold) != RecordIndex::none) {
            return false;
        }
        if (match != RecordIndex::none) {
            found = RecordPlace{run, match};
            return true;
        }
        RecordPlace next{};
        int end = records->high(run);
        if (records->next(run) == RecordIndex::Next::linked) {
            const RecordIndex::Place link = records->link(run);
            next = RecordPlace{link.run, link.position};
        } else {
            // Reads on, a record at a time, as far as the walk needs.
            int step = 1;
            while (records->next(run) == RecordIndex::Next::open) {
                end = records->high(run);
                step = readOn(run, next);
                if (step != 1) {
                    break;
                }
                const RecordIndex::Kept& kept = records->record(run, end);
                if (kept.ids == ids) {
                    found = RecordPlace{run, end};
                    return true;
                }
                if (endsWalk(end, kept, threshold)) {
                    return false;
                }
            }
            if (step != 2) {
                return false;
            }
        }
        steps += end - from;
        run = next.run;
        from = next.position;
    }
}

namespace {

D88SectorRecord keptRecord(const RecordIndex::Kept& kept, const RecordIndex::Flags& flags, std::int64_t offset)
{
    D88SectorRecord record;
    record.c = static_cast<int>(kept.ids >> 24);
    record.h = static_cast<int>((kept.ids >> 16) & 0xFF);
    record.r = static_cast<int>((kept.ids >> 8) & 0xFF);
    record.n = static_cast<int>(kept.ids & 0xFF);
    record.sectorCount = kept.sectorCount;
    record.density = flags.density;
    record.deleted = flags.deleted;
    record.status = flags.status;
    record.dataSize = kept.dataSize;
    record.fileOffset = offset;
    return record;
}

}  // namespace

int D88Reader::readSector(int track, int c, int h, int r, int n, std::uint8_t* dest, int capacity)
{
    foundRecord = false;
    int copied = 0;
    RecordPlace place{};
    if (findRecord(track, c, h, r, n, place)) {
        foundRecord = true;
        lastRecord = keptRecord(records->record(place.run, place.position), records->flags(place.run, place.position),
                                records->offsetOf(place.run, place.position));
        const int wanted = lastRecord.dataSize < capacity ? lastRecord.dataSize : capacity;
        if (wanted > 0) {
            // Data cut short by the end of the file yields what the file held.
            copied = static_cast<int>(
                readAt(lastRecord.fileOffset + sectorHeaderSize, dest, static_cast<std::size_t>(wanted)));
        }
    }
    endWalk();
    return copied;
}

int D88Reader::readSectors(int track, int c, int h, int r, int n, std::uint8_t* dest, int length)
{
    return readRun(SectorAddress{track, c, h, r, n}, dest, length, nullptr);
}

int D88Reader::readSectors(int track, int c, int h, int r, int n, std::uint8_t* dest, int length,
                           D88ReadListener& listener)
{
    return readRun(SectorAddress{track, c, h, r, n}, dest, length, &listener);
}

int D88Reader::readRun(SectorAddress at, std::uint8_t* dest, int length, D88ReadListener* listener)
{
    if (at.n < 0 || at.n > largestSizeCode) {
        return 0;
    }
    int piece = 128 << at.n;
    int total = 0;
    while (total < length) {
        if (piece > length - total) {
            piece = length - total;
        }
        const int got = readSector(at.track, at.c, at.h, at.r, at.n, dest + total, piece);
        if (listener != nullptr) {
            listener->piece(D88ReadPiece{at, lastFoundRecord(), piece, got});
        }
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

bool D88Reader::walkCursor(int track, WalkCursor& cursor)
{
    std::int64_t start = 0;
    RecordPlace at{};
    if (!trackStart(track, start) || !walkStart(start, at)) {
        return false;
    }
    cursor = WalkCursor{at.run, at.position, at.position, 0};
    return true;
}

bool D88Reader::stepOn(WalkCursor& cursor)
{
    const RecordIndex::Kept& kept = records->record(cursor.run, cursor.position);
    if (endsWalk(cursor.position, kept, cursor.entered - cursor.before)) {
        return false;
    }
    ++cursor.position;
    return cursor.position < records->high(cursor.run) || goPastRun(cursor);
}

bool D88Reader::goPastRun(WalkCursor& cursor)
{
    // The cursor stands at the run's end, where the walk goes on.
    RecordPlace next{};
    if (records->next(cursor.run) == RecordIndex::Next::linked) {
        const RecordIndex::Place link = records->link(cursor.run);
        next = RecordPlace{link.run, link.position};
    } else if (records->next(cursor.run) == RecordIndex::Next::ended) {
        return false;
    } else {
        const int step = readOn(cursor.run, next);
        if (step == 0) {
            return false;
        }
        if (step == 1) {
            return true;
        }
    }
    cursor.before += cursor.position - cursor.entered;
    cursor.run = next.run;
    cursor.position = next.position;
    cursor.entered = next.position;
    return true;
}

std::int64_t D88Reader::passSpans(WalkCursor& cursor, std::int64_t most, bool& goesOn)
{
    goesOn = true;
    // The step of the record after the run's end.
    const std::int64_t step = cursor.before + (cursor.position - cursor.entered);
    std::int64_t at = records->nextOffset(cursor.run);
    std::int64_t passed = 0;
    RecordIndex::Span span{};
    const auto passes = [&](int spanLength) {
        return most - passed >= spanLength && records->span(at, spanLength, span) && span.largest < -(step + passed);
    };
    for (;;) {
        const int taken = passes(RecordIndex::longSpanRecords) ? RecordIndex::longSpanRecords
                          : passes(RecordIndex::spanRecords)    ? RecordIndex::spanRecords
                                                                : 0;
        if (taken == 0) {
            break;
        }
        passed += taken;
        at = span.next;
    }
    if (passed == 0) {
        return 0;
    }
    RecordPlace place{};
    if (!walkStart(at, place)) {
        goesOn = false;
        return passed;
    }
    cursor = WalkCursor{place.run, place.position, place.position, step + passed};
    return passed;
}

bool D88Reader::skipSteps(WalkCursor& cursor, std::int64_t steps)
{
    while (steps > 0) {
        const int high = records->high(cursor.run);
        const std::int64_t threshold = cursor.entered - cursor.before;
        const std::int64_t held = high - cursor.position;
        if (steps < held) {
            const int target = cursor.position + static_cast<int>(steps);
            if (records->firstWalkEnd(cursor.run, cursor.position, target, threshold) != RecordIndex::none) {
                return false;
            }
            cursor.position = target;
            return true;
        }
        if (records->firstWalkEnd(cursor.run, cursor.position, high, threshold) != RecordIndex::none) {
            return false;
        }
        steps -= held;
        cursor.position = high;
        if (records->hasSpans() && records->next(cursor.run) == RecordIndex::Next::open) {
            bool goesOn = true;
            const std::int64_t passed = passSpans(cursor, steps, goesOn);
            if (!goesOn) {
                return false;
            }
            if (passed > 0) {
                steps -= passed;
                continue;
            }
        }
        if (!goPastRun(cursor)) {
            return false;
        }
    }
    return true;
}

template <typename Visit>
void D88Reader::listWalk(int track, int firstStep, int most, Visit visit)
{
    WalkCursor cursor{};
    if (most < 1 || firstStep < 0 || !walkCursor(track, cursor) || !skipSteps(cursor, firstStep)) {
        return;
    }
    std::int64_t offset = records->offsetOf(cursor.run, cursor.position);
    for (int step = 0; step < most; ++step) {
        const RecordIndex::Kept kept = records->record(cursor.run, cursor.position);
        visit(step, kept, records->flags(cursor.run, cursor.position), offset);
        if (step + 1 == most) {
            break;
        }
        offset += sectorHeaderSize + kept.dataSize;
        if (!stepOn(cursor)) {
            break;
        }
    }
}

int D88Reader::walkLength(int track)
{
    WalkCursor cursor{};
    int length = 0;
    if (walkCursor(track, cursor)) {
        for (;;) {
            const int high = records->high(cursor.run);
            const int end =
                records->firstWalkEnd(cursor.run, cursor.position, high, cursor.entered - cursor.before);
            if (end != RecordIndex::none) {
                length += end - cursor.position + 1;
                break;
            }
            length += high - cursor.position;
            cursor.position = high;
            if (records->hasSpans() && records->next(cursor.run) == RecordIndex::Next::open) {
                // A walk ends within maxTrackRecords steps, so what it
                // passes fits its length.
                bool goesOn = true;
                const std::int64_t passed = passSpans(cursor, maxTrackRecords, goesOn);
                length += static_cast<int>(passed);
                if (!goesOn) {
                    break;
                }
                if (passed > 0) {
                    continue;
                }
            }
            if (!goPastRun(cursor)) {
                break;
            }
        }
    }
    endWalk();
    return length;
}

int D88Reader::listSectorRecords(int track, int firstStep, D88SectorRecord* dest, int capacity)
{
    int stored = 0;
    listWalk(track, firstStep, capacity, [&](int step, const RecordIndex::Kept& kept, const RecordIndex::Flags& flags,
                                             std::int64_t offset) {
        dest[step] = keptRecord(kept, flags, offset);
        stored = step + 1;
    });
    endWalk();
    return stored;
}

int D88Reader::listSectorIds(int track, std::uint8_t* dest, int capacity)
{
    int written = 0;
    listWalk(track, 0, capacity / 4,
             [&](int step, const RecordIndex::Kept& kept, const RecordIndex::Flags&, std::int64_t) {
        std::uint8_t* entry = dest + 4 * static_cast<std::size_t>(step);
        entry[0] = static_cast<std::uint8_t>(kept.ids >> 24);
        entry[1] = static_cast<std::uint8_t>(kept.ids >> 16);
        entry[2] = static_cast<std::uint8_t>(kept.ids >> 8);
        entry[3] = static_cast<std::uint8_t>(kept.ids);
        written = 4 * (step + 1);
    });
    endWalk();
    return written;
}

int D88Reader::listSectorRecords(int track, D88SectorRecord* dest, int capacity)
{
    return listSectorRecords(track, 0, dest, capacity);
}

const D88SectorRecord* D88Reader::lastFoundRecord() const
{
    return foundRecord ? &lastRecord : nullptr;
}
