#include "inspect/sectors_of_read.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "kestrel/disk_labels.h"
#include "inspect/read_stop.h"
#include "inspect/sector_flags.h"

namespace {

// Looks up the record readSector would find (first match wins) without
// copying any of its data.
bool findRecord(D88Reader& reader, const SectorAddress& at, D88SectorRecord& record)
{
    std::uint8_t none = 0;
    (void)reader.readSector(at.track, at.c, at.h, at.r, at.n, &none, 0);
    const D88SectorRecord* found = reader.lastFoundRecord();
    if (found == nullptr) {
        return false;
    }
    record = *found;
    return true;
}

}  // namespace

std::vector<SectorRead> sectorsOfRead(D88Reader& reader, const SectorAddress& start, int length, int bytesRead)
{
    std::vector<SectorRead> sectors;
    const int piece = sectorSizeOf(start.n);
    if (piece <= 0 || length <= 0) {
        return sectors;
    }
    SectorAddress at = start;
    // 64-bit so that no step can overflow, whatever the length.
    for (std::int64_t done = 0; done < std::min(bytesRead, length); done += piece) {
        const int wanted = static_cast<int>(std::min<std::int64_t>(piece, length - done));
        SectorRead read{at, static_cast<int>(done), wanted, false, {}};
        read.found = findRecord(reader, at, read.record);
        sectors.push_back(read);
        at = nextSectorOfRun(at, firstSectorOfSide, lastSectorOfSide);
    }
    if (const std::optional<ReadStop> stop = readStop(reader, start, length, bytesRead)) {
        // Too short for its piece, but what it holds of it is copied all the
        // same; one that is not there copies nothing.
        SectorRead read{stop->at, bytesRead, stop->held, false, {}};
        read.found = findRecord(reader, stop->at, read.record);
        sectors.push_back(read);
    }
    return sectors;
}
