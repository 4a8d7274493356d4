#include "inspect/read_stop.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "kestrel/disk_labels.h"
#include "inspect/sector_flags.h"

namespace {

// A record's data size is a 16-bit field, so no sector holds more.
constexpr int largestSectorData = 65535;
std::array<std::uint8_t, largestSectorData> sectorProbe;

}  // namespace

std::optional<ReadStop> readStop(D88Reader& reader, const SectorAddress& start, int length, int bytesRead)
{
    const int piece = sectorSizeOf(start.n);
    if (bytesRead >= length || piece <= 0) {
        return std::nullopt;
    }
    SectorAddress at = start;
    // 64-bit so that no step can overflow, whatever the length.
    for (std::int64_t counted = 0; counted < bytesRead; counted += piece) {
        at = nextSectorOfRun(at, firstSectorOfSide, lastSectorOfSide);
    }
    const int wanted = static_cast<int>(std::min<std::int64_t>(piece, std::int64_t{length} - bytesRead));
    const int held = reader.readSector(at.track, at.c, at.h, at.r, at.n, sectorProbe.data(),
                                       std::min(wanted, largestSectorData));
    return ReadStop{at, wanted, held};
}
