#include "tool/plan_read_check.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "tool/disk_labels.h"

namespace {

// Above this size code the reader reads nothing at all.
constexpr int largestSizeCode = 23;

// A record's data size is a 16-bit field, so no sector holds more.
constexpr int largestSectorData = 65535;
std::array<std::uint8_t, largestSectorData> sectorProbe;

// The sector a run of reads takes after `at`, as D88Reader::readSectors
// steps: R 5 of one track side is followed by R 1 of the next.
SectorAddress nextSectorOfRun(SectorAddress at)
{
    if (at.r != lastSectorOfSide) {
        ++at.r;
        return at;
    }
    ++at.track;
    if (at.h == 0) {
        at.h = 1;
    } else {
        at.h = 0;
        ++at.c;
    }
    at.r = firstSectorOfSide;
    return at;
}

}  // namespace

PlanReadCheck checkPlanRead(ExtractionRun& run, const SectorAddress& start, int length)
{
    PlanReadCheck check{readIntoWorkBuffer(run, start, length), length, start, 0, 0};
    if (check.bytesRead >= length || start.n < 0 || start.n > largestSizeCode) {
        return check;
    }
    // The read counts whole sectors only until it stops, so it stopped at
    // the sector after the ones it counted.
    const std::int64_t sectorSize = std::int64_t{128} << start.n;
    SectorAddress at = start;
    for (std::int64_t counted = 0; counted < check.bytesRead; counted += sectorSize) {
        at = nextSectorOfRun(at);
    }
    check.stopSector = at;
    check.stopSectorWanted = static_cast<int>(std::min<std::int64_t>(sectorSize, length - check.bytesRead));
    const int probeSize = std::min(check.stopSectorWanted, largestSectorData);
    check.stopSectorHeld = run.reader.readSector(at.track, at.c, at.h, at.r, at.n, sectorProbe.data(), probeSize);
    return check;
}
