#include "inspect/track_records.h"

#include <array>
#include <cstddef>

namespace {

// A track's walk ends after at most 65,535 records (its sector count is a
// 16-bit field).
constexpr std::size_t largestTrackRecords = 65535;
std::array<D88SectorRecord, largestTrackRecords> records;

}  // namespace

std::span<const D88SectorRecord> trackRecords(D88Reader& reader, int track)
{
    const int listed = reader.listSectorRecords(track, records.data(), static_cast<int>(records.size()));
    return {records.data(), static_cast<std::size_t>(listed)};
}

const D88SectorRecord* sameIdsOtherSize(D88Reader& reader, const SectorAddress& at)
{
    for (const D88SectorRecord& record : trackRecords(reader, at.track)) {
        if (record.c == at.c && record.h == at.h && record.r == at.r && record.n != at.n) {
            return &record;
        }
    }
    return nullptr;
}
