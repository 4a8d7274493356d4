/*
 * Fetches the sector records of one track of the selected image, either the whole walk at once or
 * in chunks that are searched for a sector's IDs under another size.
 */
#include "inspect/track_records.h"

#include <algorithm>

std::size_t trackRecords(D88Reader& reader, int track, std::vector<D88SectorRecord>& records)
{
    // The vector stays at full length, so only the returned number of entries at its start belong
    // to this track.
    records.resize(D88Reader::maxTrackRecords);
    return static_cast<std::size_t>(
        reader.listSectorRecords(track, records.data(), static_cast<int>(records.size())));
}

std::optional<D88SectorRecord> sameIdsOtherSize(D88Reader& reader, const SectorAddress& at)
{
    // A few hundred records at a time: a walk of 65,535 records would take
    // 3 MiB at once.
    constexpr int chunk = 256;
    std::vector<D88SectorRecord> listed(chunk);
    for (int from = 0; from < D88Reader::maxTrackRecords; from += chunk) {
        const int count = reader.listSectorRecords(at.track, from, listed.data(), chunk);
        // Entries past count may be left from the chunk before and must not be searched.
        const auto end = listed.begin() + count;
        const auto found = std::find_if(listed.begin(), end, [&](const D88SectorRecord& record) {
            return record.c == at.c && record.h == at.h && record.r == at.r && record.n != at.n;
        });
        if (found != end) {
            return *found;
        }
        // A chunk that is not full was the last.
        if (count < chunk) {
            break;
        }
    }
    return std::nullopt;
}
