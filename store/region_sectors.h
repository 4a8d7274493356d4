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
