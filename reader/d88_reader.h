#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "reader/sector_address.h"

// Reads the disk images of one D88 file and their sectors by ID field.
//
// A D88 file holds images one after another. Each image starts with a
// 688-byte header (all numbers little-endian):
//
//   offset  size     field
//   0x00    17       disk name, zero-terminated
//   0x1A    1        write protection (0x00 none, 0x10 protected)
//   0x1B    1        media type
//   0x1C    4        disk size: bytes from this image to the next one
//   0x20    164 * 4  track table: offset of each track's first sector
//                    record from the start of the image; 0 = no track
//
// A track is a chain of sector records, each a 16-byte header followed by
// its data:
//
//   offset  size  field
//   0       1     C (cylinder)
//   1       1     H (head)
//   2       1     R (record, the sector id)
//   3       1     N (size code: 128 << N bytes)
//   4       2     number of sectors in this track
//   6       1     density (0x00 double, 0x40 single)
//   7       1     deleted mark (0x00 normal, 0x10 deleted)
//   8       1     controller status (0x00 normal, 0x10 deleted data,
//                 0xA0 ID CRC error, 0xB0 data CRC error, 0xE0 no address
//                 mark, 0xF0 no data mark)
//   14      2     data size: bytes of data after this header
//
// Failures are results: false, or a byte count of 0.
//
// The file is read through the reader's own window of windowSize bytes, so
// that walking a track's records costs no seek for each, and records far
// apart cost one read for each windowSize bytes. Every record header read
// is kept once, for the whole file, by its file offset (RecordIndex): a
// walk from any record, of any track of any image, reuses what is known
// from there on, and looks a sector up by its ids without walking. Whatever
// the track tables point into (shared, overlapping, backwards or
// interleaved records), each header is read from the file about once. The
// window and the kept records hold what the file held when they were read,
// and all are dropped by open and close: a file that changes while it is
// open may be answered from them. The kept records take about 14 bytes
// each; past keptBytesLimit bytes of them, those kept longest ago are
// dropped, a few thousand records at a time, and walks that need them read
// the file again, so that memory stays bounded whatever the file. Of a
// long run of records dropped, 1 MiB keeps what a walk needs to pass them
// 256 or 4,096 at a time (the largest walk-end value among them and the
// offset after them): the length of a walk and a step far into it cost
// no reading of records that the walk does not end in.

// One sector record's header as stored, and where it is in the file.
struct D88SectorRecord {
    int c = 0;
    int h = 0;
    int r = 0;
    int n = 0;
    int sectorCount = 0;
    int density = 0;
    int deleted = 0;
    int status = 0;
    int dataSize = 0;
    // Offset of the record's 16-byte header from the start of the file.
    std::int64_t fileOffset = 0;
};

// One piece of a run that readSectors reads: the sector asked for, the
// record it found (nullptr when the track has none with those ids), the
// bytes the run asked of it and the bytes it copied. A piece that copies
// fewer bytes than asked is the last of the run.
struct D88ReadPiece {
    SectorAddress at;
    const D88SectorRecord* record;
    int wanted;
    int copied;
};

// Told each piece of a read as the read takes it.
class D88ReadListener {
public:
    virtual void piece(const D88ReadPiece& piece) = 0;

protected:
    ~D88ReadListener() = default;
};

class RecordIndex;

class D88Reader {
public:
    static constexpr int maxImages = 64;
    static constexpr int maxTracks = 164;
    static constexpr int headerSize = 0x2B0;
    // A track's walk ends after at most this many records: a record's
    // sector count, which ends the walk, is a 16-bit field.
    static constexpr int maxTrackRecords = 65535;
    // Room for the largest read: a record's data is at most 65,535 bytes.
    static constexpr std::size_t windowSize = 65536;

    D88Reader() noexcept;
    ~D88Reader();
    D88Reader(const D88Reader&) = delete;
    D88Reader& operator=(const D88Reader&) = delete;

    // Opens a D88 file and finds its images; nullptr closes the reader.
    // False when the file cannot be opened, read or seeked (a pipe, say).
    bool open(const char* path);
    // The same for a stream already open for binary reading (a spooled
    // standard input, say), which the reader then owns and closes, also
    // when it cannot be read.
    bool openStream(std::FILE* stream);
    // The same as open(nullptr).
    void close();
    // True once a read or seek of the file has failed for a reason other
    // than the end of the file; cleared by open and close.
    bool readFailed() const;
    // The system's reason (an errno value) for the first such failure, 0
    // when none failed or the system gave none.
    int readError() const;
    // The system's reason (an errno value) why the last open failed, kept
    // through the close of the file it may have opened; 0 once an open
    // succeeds or the reader is closed, or when the system gave none.
    int openError() const;
    int imageCount() const;
    // How many images follow the 64th, each with a whole header, the step to
    // each from the disk-size field before it (forward only: a step of 0 or
    // less leads nowhere).
    // They are never read. Counted up to maxImagesCountedPastLimit.
    static constexpr int maxImagesCountedPastLimit = 1000000;
    int imagesPastLimit() const;
    bool selectImage(int image);
    int currentImage() const;
    const char* diskName() const;
    int mediaType() const;

    // Read-only views of the header fields, for tools that describe a file.
    // Where image number `image` starts in the file; -1 when there is none.
    int imageOffset(int image) const;
    // The selected image's disk-size field as stored; 0 when none is selected.
    int diskSizeField() const;
    // The selected image's track-table entry for `track` as stored; 0 when
    // none is selected or `track` is outside 0 ... maxTracks - 1.
    int trackOffset(int track) const;
    // The selected image's write-protection byte (0x1A) as stored; -1 when
    // none is selected.
    int writeProtection() const;

    // Copies up to `size` bytes of the file from `offset` on, as stored, and
    // reads no other; fewer at the end of the file or when a read fails
    // (readFailed).
    std::size_t readBytes(std::int64_t offset, std::uint8_t* dest, std::size_t size);

    // The sector ids that readSectors runs through on every track side.
    void setSectorRange(int first, int last);
    // Copies at most `capacity` bytes of one sector; returns the bytes copied.
    int readSector(int track, int c, int h, int r, int n, std::uint8_t* dest, int capacity);
    // Reads `length` bytes sector by sector from the given sector onwards;
    // returns the bytes read in whole pieces.
    int readSectors(int track, int c, int h, int r, int n, std::uint8_t* dest, int length);
    // The same read, telling `listener` each piece it reads, the last one
    // (where it stopped, and why) included.
    int readSectors(int track, int c, int h, int r, int n, std::uint8_t* dest, int length,
                    D88ReadListener& listener);
    // Writes C, H, R, N of each record of a track; returns the bytes written.
    int listSectorIds(int track, std::uint8_t* dest, int capacity);
    // Stores the records of a track, in the order readSector walks them;
    // returns the records stored, at most `capacity`.
    int listSectorRecords(int track, D88SectorRecord* dest, int capacity);
    // The same from step `firstStep` of the walk on (0 is its first record):
    // a long walk listed piece by piece, each piece costing what it holds.
    int listSectorRecords(int track, int firstStep, D88SectorRecord* dest, int capacity);
    // How many records the track's walk holds, found without a walk.
    int walkLength(int track);
    // The record of the last readSector call, or nullptr when that call
    // found none (or none was made since open or selectImage).
    const D88SectorRecord* lastFoundRecord() const;

    // The bytes of kept records past which those kept longest ago are
    // dropped: room for some 900,000 records, and for what a tool keeps
    // beside them within 32 MiB.
    static constexpr std::size_t keptBytesLimit = std::size_t{12} << 20;
    // Another limit, for tests that walk more records than the reader keeps.
    void setKeptBytesLimit(std::size_t bytes);
    // About how many bytes the kept records take now: at most the limit
    // between calls.
    std::size_t keptRecordBytes() const;

private:
    struct RecordPlace {
        int run;
        int position;
    };
    // Closes the file and forgets what was read of it.
    void reset();
    // The window and the index; false when there is no room for them.
    bool allocateRoom();
    // Finds the images of the newly opened `file`; false, closed, when it
    // cannot be read or seeked.
    bool startReading();
    void scanImages();
    void countImagesPastLimit();
    // Copies up to `size` bytes (at most windowSize) from a file offset
    // through the window; fewer at the end of the file or on a failure.
    std::size_t readAt(std::int64_t offset, std::uint8_t* dest, std::size_t size);
    bool fillWindow(std::int64_t offset, std::size_t needed);
    // Marks the file as failed, keeping the reason of the first failure.
    void noteFailure();
    // Where a track's records start in the file; false when the track
    // cannot be used (no file, index out of range, absent, or past the disk
    // size).
    bool trackStart(int track, std::int64_t& start) const;
    // Where the record a walk from `start` begins with is kept, reading it
    // if need be; false when the walk holds no record.
    bool walkStart(std::int64_t start, RecordPlace& place);
    // Reads on past the end of an open run: 0 when the run ends, 1 when a
    // record was added at its end, 2 when the walk goes on at `goesOn`.
    int readOn(int run, RecordPlace& goesOn);
    // The place of the first record of the track with these ids.
    bool findRecord(int track, int c, int h, int r, int n, RecordPlace& found);
    // Hands `visit` the step, the record, its flags and its file offset of
    // each record of the track's walk, at most `most` of them.
    // A place in a walk: the record at `position` of `run`, which the walk
    // entered at `entered` after `before` records in other runs.
    struct WalkCursor {
        int run;
        int position;
        int entered;
        std::int64_t before;
    };
    bool walkCursor(int track, WalkCursor& cursor);
    // Moves on to the walk's next record; false when the walk ends.
    bool stepOn(WalkCursor& cursor);
    // From the end of the cursor's run (position == high) to where the walk
    // goes on; false when it does not.
    bool goPastRun(WalkCursor& cursor);
    // At the end of the cursor's run, open there: passes the spans of
    // records kept from there on that the walk cannot end in, `most` steps
    // at most; returns the steps passed, the cursor on the record after
    // them when there were any. `goesOn`: false when the walk ends before
    // that record.
    std::int64_t passSpans(WalkCursor& cursor, std::int64_t most, bool& goesOn);
    // Moves on `steps` records; false when the walk ends first.
    bool skipSteps(WalkCursor& cursor, std::int64_t steps);
    template <typename Visit>
    void listWalk(int track, int firstStep, int most, Visit visit);
    int readRun(SectorAddress at, std::uint8_t* dest, int length, D88ReadListener* listener);
    // Ends a call that may have walked: a walk cut short by a failed read is
    // not kept, so that the next call reads it again; past the limit, the
    // records kept longest ago are dropped.
    void endWalk();
    // Closes the reader after an open that failed, keeping why.
    bool openFailed(int reason);

    std::FILE* file;
    std::int32_t current;
    std::int32_t count;
    std::int32_t firstSectorId;
    std::int32_t lastSectorId;
    std::int32_t imageStart[maxImages];
    int pastLimit;
    std::int32_t diskSize;
    std::int32_t imageBase;
    std::int32_t trackTable[maxTracks];
    std::int32_t media;
    std::int32_t writeProtect;
    bool failed;
    int failedReason;
    int openFailedReason;
    bool foundRecord;
    D88SectorRecord lastRecord;
    char nameBuffer[17];
    std::unique_ptr<std::uint8_t[]> window;
    std::int64_t windowStart;
    std::size_t windowLength;
    // The window's last byte is the file's last byte.
    bool windowAtEnd;
    bool walkFailed;
    std::size_t keptLimit;
    std::unique_ptr<RecordIndex> records;
};
