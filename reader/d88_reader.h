#pragma once

#include <cstdint>
#include <cstdio>

// Reads the disk images of one D88 file and their sectors by ID field.
//
// A D88 file holds images one after another. Each image starts with a
// 688-byte header (all numbers little-endian):
//
//   offset  size     field
//   0x00    17       disk name, zero-terminated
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
//   14      2     data size: bytes of data after this header
//
// Failures are results: false, or a byte count of 0.
class D88Reader {
public:
    static constexpr int maxImages = 64;
    static constexpr int maxTracks = 164;
    static constexpr int headerSize = 0x2B0;

    D88Reader() noexcept;
    ~D88Reader();
    D88Reader(const D88Reader&) = delete;
    D88Reader& operator=(const D88Reader&) = delete;

    // Opens a D88 file and finds its images; nullptr closes the reader.
    // False when the file cannot be opened or read.
    bool open(const char* path);
    int imageCount() const;
    bool selectImage(int index);
    int currentImage() const;
    const char* diskName() const;
    int mediaType() const;

    // Read-only views of the header fields, for tools that describe a file.
    // Where image `index` starts in the file; -1 when there is no such image.
    int imageOffset(int index) const;
    // The selected image's disk-size field as stored; 0 when none is selected.
    int diskSizeField() const;
    // The selected image's track-table entry for `track` as stored; 0 when
    // none is selected or `track` is outside 0 ... maxTracks - 1.
    int trackOffset(int track) const;

    // The sector ids that readSectors runs through on every track side.
    void setSectorRange(int first, int last);
    // Copies at most `capacity` bytes of one sector; returns the bytes copied.
    int readSector(int track, int c, int h, int r, int n, std::uint8_t* dest, int capacity);
    // Reads `length` bytes sector by sector from the given sector onwards;
    // returns the bytes read in whole pieces.
    int readSectors(int track, int c, int h, int r, int n, std::uint8_t* dest, int length);
    // Writes C, H, R, N of each record of a track; returns the bytes written.
    int listSectorIds(int track, std::uint8_t* dest, int capacity);

private:
    void scanImages();
    bool seekToTrack(int track);
    bool readSectorHeader(std::uint8_t* header);

    std::FILE* file;
    std::int32_t current;
    std::int32_t count;
    std::int32_t firstSectorId;
    std::int32_t lastSectorId;
    std::int32_t imageStart[maxImages];
    std::int32_t diskSize;
    std::int32_t imageBase;
    std::int32_t trackTable[maxTracks];
    std::int32_t media;
    char nameBuffer[17];
};
