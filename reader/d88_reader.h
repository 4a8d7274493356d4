#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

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
// that walking a track's records costs no seek for each. The records walked
// last are kept (TrackIndex), with their places in the file, so that further
// reads of that track, or of any track of any image that starts at one of
// those records, walk nothing again; a long track walked to its end is
// looked up by sector ids. A few such chains are kept, so that reads that
// go to and fro between tracks of chains of their own (one set of tracks
// here, another there) do not walk each chain again at every turn; a track
// that starts in none of them takes the place of the one walked on longest
// ago. The window and the kept records hold what the file held when they
// were read, and all are dropped by open and close: a file that changes
// while it is open may be answered from them. Their room is allocated on
// the first open and kept for the reader's life: about 3 MiB for each kept
// chain at most, of which a file of short tracks uses little.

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

class TrackIndex;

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
    // Writes C, H, R, N of each record of a track; returns the bytes written.
    int listSectorIds(int track, std::uint8_t* dest, int capacity);
    // Stores the records of a track, in the order readSector walks them;
    // returns the records stored, at most `capacity`.
    int listSectorRecords(int track, D88SectorRecord* dest, int capacity);
    // The record of the last readSector call, or nullptr when that call
    // found none (or none was made since open or selectImage).
    const D88SectorRecord* lastFoundRecord() const;

private:
    // Closes the file and forgets what was read of it.
    void reset();
    // The window and the kept chains; false when there is no room for them.
    bool allocateRoom();
    // Finds the images of the newly opened `file`; false, closed, when it
    // cannot be read or seeked.
    bool startReading();
    void scanImages();
    void countImagesPastLimit();
    // Copies up to `size` bytes (at most windowSize) from a file offset
    // through the window; fewer at the end of the file or on a failure.
    std::size_t readAt(std::int64_t offset, std::uint8_t* dest, std::size_t size);
    bool fillWindow(std::int64_t offset, std::size_t size);
    // Marks the file as failed, keeping the reason of the first failure.
    void noteFailure();
    // Where a track's records start in the file; false when the track
    // cannot be used (no file, index out of range, absent, or past the disk
    // size).
    bool trackStart(int track, std::int64_t& start) const;
    // Makes the kept chain that holds the record at `start` the one walked
    // on, starting a chain there in place of the one walked on longest ago
    // when none holds it; returns the record's position in that chain.
    int keepWalkFrom(std::int64_t start);
    // Reads the next record of the kept chain; false once it cannot go on.
    bool walkOneMore();
    // Whether the chain holds the record `step` records into a walk that
    // began at position `first`, reading it if need be.
    bool recordOfWalk(int first, int step);
    // The position of the first record with these ids in the walk that
    // began at position `first`, TrackIndex::none, or chainTooShort when the
    // walk runs past a full chain.
    static constexpr int chainTooShort = -2;
    int searchWalk(int first, std::uint32_t ids);
    // The position in the kept chain of the first record of the track with
    // these ids, or TrackIndex::none.
    int findRecord(int track, int c, int h, int r, int n);
    // Hands `visit` the step and chain position of each record of the
    // track's walk, at most `most` of them.
    template <typename Visit>
    void listWalk(int track, int most, Visit visit);
    // Ends a call that may have walked: a walk cut short by a failed read
    // is not kept, so that the next call reads it again.
    void forgetFailedWalk();
    void dropChains();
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
    static constexpr int keptChains = 4;
    std::unique_ptr<TrackIndex> chains[keptChains];
    // When each chain was last walked on, by a count of walks.
    std::uint64_t chainUse[keptChains];
    std::uint64_t walksStarted;
    // The chain the current call walks on, one of `chains`.
    TrackIndex* index;
};
