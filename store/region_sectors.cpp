/*
 * Follows a region from its start address and collects the record behind each sector. The checks
 * run in a fixed order, presence, then data size, then the file's end, so the fault reported is
 * the first one that applies. The caller must have selected the image and set the sector range
 * beforehand.
 */
#include "store/region_sectors.h"

#include "kestrel/disk_labels.h"

namespace {

constexpr std::int64_t sectorHeaderSize = 16;

std::int64_t recordEnd(const D88SectorRecord& record)
{
    return record.fileOffset + sectorHeaderSize + record.dataSize;
}

}  // namespace

RegionSectors findRegionSectors(D88Reader& reader, const MusRegion& region, std::int64_t fileSize)
{
    RegionSectors found;
    const int sectorSize = 128 << region.start.n;
    SectorAddress at = region.start;
    for (int covered = 0; covered < region.length; covered += sectorSize) {
        // One byte is asked for just to make the reader look the sector up. The read's result is
        // ignored, because lastFoundRecord tells whether a record was found.
        std::uint8_t probe = 0;
        (void)reader.readSector(at.track, at.c, at.h, at.r, at.n, &probe, 1);
        const D88SectorRecord* record = reader.lastFoundRecord();
        if (record == nullptr) {
            found.fault = SectorFault::missing;
            found.faulty = RegionSector{at, {}};
            return found;
        }
        const RegionSector sector{at, *record};
        if (record->dataSize != sectorSize) {
            found.fault = SectorFault::wrongDataSize;
            found.faulty = sector;
            return found;
        }
        if (recordEnd(*record) > fileSize) {
            found.fault = SectorFault::cutShort;
            found.faulty = sector;
            return found;
        }
        found.sectors.push_back(sector);
        at = nextSectorOfRun(at, firstSectorOfSide, lastSectorOfSide);
    }
    return found;
}
