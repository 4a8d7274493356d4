#include "inspect/plan_read_check.h"

#include <array>
#include <cstdint>
#include <optional>

#include "inspect/read_stop.h"

namespace {

std::array<std::uint8_t, 4 * std::size_t{D88Reader::maxTrackRecords}> trackIds;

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
    const std::optional<ReadStop> stop = readStop(run.reader, start, length, check.bytesRead);
    if (!stop) {
        return check;
    }
    check.stopSector = stop->at;
    check.stopSectorWanted = stop->wanted;
    check.stopSectorHeld = stop->held;
    // A sector that yields nothing may still be there, with no data.
    check.stopSectorListed = stop->held > 0 || trackListsSector(run.reader, stop->at);
    return check;
}
