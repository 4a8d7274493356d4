#include "inspect/track_records.h"

#include <algorithm>

std::size_t trackRecords(D88Reader& reader, int track, std::vector<D88SectorRecord>& records)
{
    records.resize(D88Reader::maxTrackRecords);
    return static_cast<std::size_t>(
        reader.listSectorRecords(track, records.data(), static_cast<int>(records.size())));
}

std::optional<D88SectorRecord> sameIdsOtherSize(D88Reader& reader, const SectorAddress& at)
{
    std::vector<D88SectorRecord> listed;
    const std::size_t count = trackRecords(reader, at.track, listed);
    listed.resize(count);
    const auto found = std::find_if(listed.begin(), listed.end(), [&](const D88SectorRecord& record) {
        return record.c == at.c && record.h == at.h && record.r == at.r && record.n != at.n;
    });
    if (found == listed.end()) {
        return std::nullopt;
    }
    return *found;
}
