#include "inspect/plan_read_check.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "kestrel/disk_labels.h"

namespace {

// A record's data size is a 16-bit field, so no sector holds more, and a
// track holds at most as many records as its 16-bit sector count.
constexpr int largestSectorData = 65535;
constexpr int largestRecordCount = 65535;
std::array<std::uint8_t, largestSectorData> sectorProbe;
std::array<std::uint8_t, 4 * std::size_t{largestRecordCount}> trackIds;

// Whether the track lists a record with the address's ids, whatever data
// it holds.
bool trackListsSector(D88Reader& reader, const SectorAddress& at)
{
    const int listed = reader.listSectorIds(at.track, trackIds.data(), static_cast<int>(trackIds.size()));
    for (int i = 0; i + 4 <= listed; i += 4) {
        if (trackIds[i] == at.c && trackIds[i + 1] == at.h && trackIds[i + 2] == at.r && trackIds[i + 3] == at.n) {
            return true;
        }
    }
    return false;
}

}  // namespace

PlanReadCheck checkPlanRead(ExtractionRun& run, const SectorAddress& start, int length)
{
    PlanReadCheck check{readIntoWorkBuffer(run, start, length), length, start, 0, 0, false};
    if (check.bytesRead >= length || start.n < 0 || start.n > largestSizeCode) {
        return check;
    }
    // The read counts whole sectors only until it stops, so it stopped at
    // the sector after the ones it counted.
    const std::int64_t sectorSize = std::int64_t{128} << start.n;
    SectorAddress at = start;
    for (std::int64_t counted = 0; counted < check.bytesRead; counted += sectorSize) {
        at = nextSectorOfRun(at, firstSectorOfSide, lastSectorOfSide);
    }
    check.stopSector = at;
    check.stopSectorWanted = static_cast<int>(std::min<std::int64_t>(sectorSize, length - check.bytesRead));
    const int probeSize = std::min(check.stopSectorWanted, largestSectorData);
    check.stopSectorHeld = run.reader.readSector(at.track, at.c, at.h, at.r, at.n, sectorProbe.data(), probeSize);
    // A sector that yields nothing may still be there, with no data.
    check.stopSectorListed = check.stopSectorHeld > 0 || trackListsSector(run.reader, at);
    return check;
}
