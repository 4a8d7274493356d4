#pragma once

#include <cstdint>
#include <vector>

#include "reader/d88_reader.h"
#include "reader/sector_address.h"
#include "kestrel/extraction_plans.h"

// The sector records of the selected image that a region's bytes are read
// from, found as kestrel-extract's reads find them, and whether each can be
// rewritten in place.

// A sector of a region and the record its read finds.
struct RegionSector {
    SectorAddress at;
    D88SectorRecord record;
};

// What stands in the way of rewriting a region's sectors.
enum class SectorFault {
    none,
    missing,        // no record with the sector's C, H, R and N
    wrongDataSize,  // the record's data is not a whole sector (1,024 bytes for N 3)
    cutShort,       // the file ends inside the record's data
};

struct RegionSectors {
    std::vector<RegionSector> sectors;  // in the order the region's read takes them
    SectorFault fault = SectorFault::none;
    // The sector of the fault and, for wrongDataSize, its record.
    RegionSector faulty{};
};

// The sectors of `region` on the selected image, from its start on for its
// length, with the sector range the reads use (1 ... 5); `fileSize` is the
// D88 file's length. Stops at the first fault.
RegionSectors findRegionSectors(D88Reader& reader, const MusRegion& region, std::int64_t fileSize);

// A track-table entry, other than the one a region sector was found
// through, whose walk reaches bytes of that sector's record: writing the
// record would change what that track reads too.
struct SharedRecord {
    bool found = false;
    std::size_t sector = 0;  // the index into the sectors looked for
    int image = 0;
    int track = 0;
};

// Looks through every track of every image of the open file for an entry
// that shares bytes with one of `sectors`, found on image `image` (which is
// selected again afterwards).
SharedRecord findSharedRecord(D88Reader& reader, int image, const std::vector<RegionSector>& sectors);
