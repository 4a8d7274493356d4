#pragma once

#include <span>

#include <cstddef>
#include <cstdint>

#include "reader/little_endian.h"
#include "reader/sector_address.h"

// What is cut out of each recognised disk, as data: the code that runs a
// plan and any tool that describes one read these tables.

// A file taken whole from a run of sectors: `skip + size` bytes are read
// from `start` and the `size` bytes after the first `skip` are written.
struct FileCut {
    const char* name;
    SectorAddress start;
    int skip;
    int size;
};

// A region that starts with a directory of `entryCount` MusDirectoryEntry
// records; entry k becomes the file named `namePrefix`, the number
// `firstNumber + k` and `nameForm`: "MUS12P".
struct MusRegion {
    const char* label;
    SectorAddress start;
    int length;
    const char* namePrefix;
    char nameForm;
    int firstNumber;
    int entryCount;
};

// A directory entry, 4 bytes at 4k of a region: where file k lies in the
// region and how long it is, both unsigned 16-bit little-endian.
struct MusDirectoryEntry {
    int offset;
    int size;
};
inline constexpr std::size_t musDirectoryEntrySize = 4;

inline MusDirectoryEntry readMusDirectoryEntry(const std::uint8_t* region, int k)
{
    const std::uint8_t* entry = region + musDirectoryEntrySize * static_cast<std::size_t>(k);
    return MusDirectoryEntry{readLe16(entry), readLe16(entry + 2)};
}

// The name of file `number` of the region: its prefix, the number in two
// digits at least, and its form letter.
inline constexpr int musFileNameSize = 16;
void formatMusFileName(const MusRegion& region, int number, char (&name)[musFileNameSize]);

struct ExtractionPlan {
    std::span<const FileCut> cuts;        // cut first, in order
    std::span<const MusRegion> musRegions;  // then these, in order
};

// For the master disk: PROG and the MUS files from number 12 upwards.
extern const ExtractionPlan masterPlan;
// For the first data or user disk: MUS files 1 ... 11.
extern const ExtractionPlan dataPlan;
