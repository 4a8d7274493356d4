#include "store/shared_records.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "reader/little_endian.h"

namespace {

constexpr std::int64_t sectorHeaderSize = 16;
constexpr std::int64_t sectorCountOffset = 4;
constexpr std::int64_t dataSizeOffset = 14;
// No walk has a record at a position past this.
constexpr int lastPosition = D88Reader::maxTrackRecords - 1;
// Where nothing of a region can be reached from.
constexpr int unreachable = -1;

std::int64_t recordEnd(const D88SectorRecord& record)
{
    return record.fileOffset + sectorHeaderSize + record.dataSize;
}

// Which entries' walks reach the bytes of the region sectors' records. For
// each record it has looked at, it keeps the largest position at which a
// walk may come to that record and still go on to region bytes
// (unreachable if none): a record that holds region bytes is reached at any
// position; any other record passes a walk on to the next one only at a
// position below its sector count less one, one position further on. A
// walk from a track's first record, at position 0, reaches region bytes
// when that record's largest position is 0 or more.
class RegionReach {
public:
    RegionReach(D88Reader& reader, const std::vector<RegionSector>& sectors) : reader_(reader), sectors_(sectors)
    {
        for (const RegionSector& sector : sectors) {
            lastEnd_ = std::max(lastEnd_, recordEnd(sector.record));
        }
    }

    bool reachedFrom(std::int64_t start)
    {
        const auto known = fromStart_.find(start);
        if (known != fromStart_.end()) {
            return known->second;
        }
        const bool reached = largestPosition(start) >= 0;
        if (fromStart_.size() < memoLimit) {
            fromStart_.emplace(start, reached);
        }
        return reached;
    }

private:
    struct Step {
        std::int64_t at;
        int sectorCount;
        bool holdsRegionBytes;
    };

    // Records looked at in one go, and largest positions kept, at most:
    // room in the tools' memory bound. A longer path is cut; what lies past
    // the cut matters only to the records less than a walk's length before
    // it, which are judged rightly but not kept.
    static constexpr std::size_t pathLimit = std::size_t{2} * D88Reader::maxTrackRecords;
    static constexpr std::size_t memoLimit = std::size_t{1} << 18;

    bool holdsRegionBytes(std::int64_t from, std::int64_t to) const
    {
        return std::any_of(sectors_.begin(), sectors_.end(), [&](const RegionSector& sector) {
            return from < recordEnd(sector.record) && sector.record.fileOffset < to;
        });
    }

    int largestPosition(std::int64_t start)
    {
        path_.clear();
        std::int64_t at = start;
        int next = unreachable;
        bool cut = false;
        // Past the last region byte, no record holds any.
        while (at < lastEnd_) {
            const auto known = largest_.find(at);
            if (known != largest_.end()) {
                next = known->second;
                break;
            }
            if (path_.size() == pathLimit) {
                cut = true;
                break;
            }
            std::uint8_t header[sectorHeaderSize];
            if (reader_.readBytes(at, header, sizeof header) != sizeof header) {
                break;
            }
            const std::int64_t end = at + sectorHeaderSize + readLe16(header + dataSizeOffset);
            const Step step{at, readLe16(header + sectorCountOffset), holdsRegionBytes(at, end)};
            path_.push_back(step);
            // A record that ends every walk (a count of 0 or 1, as in bytes
            // of zeros) passes none on: what follows it does not matter.
            if (!step.holdsRegionBytes && step.sectorCount <= 1) {
                break;
            }
            at = end;
        }
        const std::size_t kept = cut ? path_.size() - D88Reader::maxTrackRecords : path_.size();
        for (std::size_t i = path_.size(); i-- > 0;) {
            const Step& step = path_[i];
            if (step.holdsRegionBytes) {
                next = lastPosition;
            } else {
                next = std::max(unreachable, std::min(next - 1, step.sectorCount - 2));
            }
            if (i < kept && largest_.size() < memoLimit) {
                largest_.emplace(step.at, next);
            }
        }
        return next;
    }

    D88Reader& reader_;
    const std::vector<RegionSector>& sectors_;
    std::int64_t lastEnd_ = 0;
    std::vector<Step> path_;
    std::unordered_map<std::int64_t, int> largest_;
    std::unordered_map<std::int64_t, bool> fromStart_;
};

// Whether the track's own walk, the one its region sectors were found by,
// reaches bytes of region records other than those very records it holds.
bool ownWalkShares(D88Reader& reader, int track, const std::vector<RegionSector>& sectors, std::size_t& sector)
{
    std::vector<D88SectorRecord> walk(D88Reader::maxTrackRecords);
    const int listed = reader.listSectorRecords(track, walk.data(), static_cast<int>(walk.size()));
    for (int k = 0; k < listed; ++k) {
        const D88SectorRecord& record = walk[static_cast<std::size_t>(k)];
        for (std::size_t s = 0; s < sectors.size(); ++s) {
            const D88SectorRecord& region = sectors[s].record;
            const bool touches = record.fileOffset < recordEnd(region) && region.fileOffset < recordEnd(record);
            if (touches && !(record.fileOffset == region.fileOffset && sectors[s].at.track == track)) {
                sector = s;
                return true;
            }
        }
    }
    return false;
}

bool isOwnTrack(int track, const std::vector<RegionSector>& sectors)
{
    return std::any_of(sectors.begin(), sectors.end(), [&](const RegionSector& sector) { return sector.at.track == track; });
}

// The first region sector that the track's walk reaches bytes of.
std::size_t firstSectorReached(D88Reader& reader, int track, const std::vector<RegionSector>& sectors)
{
    std::vector<D88SectorRecord> walk(D88Reader::maxTrackRecords);
    const int listed = reader.listSectorRecords(track, walk.data(), static_cast<int>(walk.size()));
    for (int k = 0; k < listed; ++k) {
        const D88SectorRecord& record = walk[static_cast<std::size_t>(k)];
        for (std::size_t s = 0; s < sectors.size(); ++s) {
            const D88SectorRecord& region = sectors[s].record;
            if (record.fileOffset < recordEnd(region) && region.fileOffset < recordEnd(record)) {
                return s;
            }
        }
    }
    return 0;
}

}  // namespace

SharedRecord findSharedRecord(D88Reader& reader, int image, const std::vector<RegionSector>& sectors)
{
    SharedRecord shared;
    if (sectors.empty()) {
        return shared;
    }
    RegionReach reach{reader, sectors};
    for (int other = 0; other < reader.imageCount() && !shared.found; ++other) {
        reader.selectImage(other);
        const std::int64_t base = reader.imageOffset(other);
        for (int track = 0; track < D88Reader::maxTracks && !shared.found; ++track) {
            const int offset = reader.trackOffset(track);
            // As the reader has it, a track past its image's disk size is
            // not there.
            if (offset == 0 || offset > reader.diskSizeField()) {
                continue;
            }
            if (other == image && isOwnTrack(track, sectors)) {
                std::size_t sector = 0;
                if (ownWalkShares(reader, track, sectors, sector)) {
                    shared = SharedRecord{true, sector, other, track};
                }
            } else if (reach.reachedFrom(base + offset)) {
                shared = SharedRecord{true, firstSectorReached(reader, track, sectors), other, track};
            }
        }
    }
    reader.selectImage(image);
    return shared;
}
