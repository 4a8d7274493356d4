#include "inspect/track_records.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>

namespace {

std::array<D88SectorRecord, D88Reader::maxTrackRecords> records;

}  // namespace

std::span<const D88SectorRecord> trackRecords(D88Reader& reader, int track)
{
    const int listed = reader.listSectorRecords(track, records.data(), static_cast<int>(records.size()));
    return {records.data(), static_cast<std::size_t>(listed)};
}

const D88SectorRecord* sameIdsOtherSize(D88Reader& reader, const SectorAddress& at)
{
    const std::span<const D88SectorRecord> listed = trackRecords(reader, at.track);
    const auto found = std::find_if(listed.begin(), listed.end(), [&](const D88SectorRecord& record) {
        return record.c == at.c && record.h == at.h && record.r == at.r && record.n != at.n;
    });
    return found != listed.end() ? std::to_address(found) : nullptr;
}
