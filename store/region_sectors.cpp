#include "store/region_sectors.h"

#include <algorithm>
#include <map>
#include <utility>

#include "kestrel/disk_labels.h"

namespace {

constexpr std::int64_t sectorHeaderSize = 16;

std::int64_t recordEnd(const D88SectorRecord& record)
{
    return record.fileOffset + sectorHeaderSize + record.dataSize;
}

bool overlaps(const D88SectorRecord& a, const D88SectorRecord& b)
{
    return a.fileOffset < recordEnd(b) && b.fileOffset < recordEnd(a);
}

// A region sector whose record a walk reaches, and whether at the very
// record (as its own track's walk does) or only at some of its bytes.
struct Reach {
    std::size_t sector;
    bool sameRecord;
};

}  // namespace

RegionSectors findRegionSectors(D88Reader& reader, const MusRegion& region, std::int64_t fileSize)
{
    RegionSectors found;
    const int sectorSize = 128 << region.start.n;
    SectorAddress at = region.start;
    for (int covered = 0; covered < region.length; covered += sectorSize) {
        std::uint8_t probe = 0;
        (void)reader.readSector(at.track, at.c, at.h, at.r, at.n, &probe, 1);
        const D88SectorRecord* record = reader.lastFoundRecord();
        if (record == nullptr) {
            found.fault = SectorFault::missing;
            found.faulty = RegionSector{at, {}};
            return found;
        }
        const RegionSector sector{at, *record};
        if (record->dataSize != sectorSize) {
            found.fault = SectorFault::wrongDataSize;
            found.faulty = sector;
            return found;
        }
        if (recordEnd(*record) > fileSize) {
            found.fault = SectorFault::cutShort;
            found.faulty = sector;
            return found;
        }
        found.sectors.push_back(sector);
        at = nextSectorOfRun(at, firstSectorOfSide, lastSectorOfSide);
    }
    return found;
}

SharedRecord findSharedRecord(D88Reader& reader, int image, const std::vector<RegionSector>& sectors)
{
    SharedRecord shared;
    if (sectors.empty()) {
        return shared;
    }
    std::int64_t lastEnd = 0;
    for (const RegionSector& sector : sectors) {
        lastEnd = std::max(lastEnd, recordEnd(sector.record));
    }
    // Walks only go forward through the file: one that starts past the last
    // region record cannot reach it. Tracks that start at the same place
    // (two images sharing a track, say) walk the same records.
    std::vector<D88SectorRecord> walk(65535);
    std::map<std::int64_t, std::vector<Reach>> reachesFrom;
    for (int other = 0; other < reader.imageCount() && !shared.found; ++other) {
        reader.selectImage(other);
        const std::int64_t base = reader.imageOffset(other);
        for (int track = 0; track < D88Reader::maxTracks && !shared.found; ++track) {
            const int offset = reader.trackOffset(track);
            const std::int64_t start = base + offset;
            // As the reader has it, a track past its image's disk size is
            // not there.
            if (offset == 0 || offset > reader.diskSizeField() || start >= lastEnd) {
                continue;
            }
            auto known = reachesFrom.find(start);
            if (known == reachesFrom.end()) {
                const int listed = reader.listSectorRecords(track, walk.data(), static_cast<int>(walk.size()));
                std::vector<Reach> reaches;
                for (int k = 0; k < listed; ++k) {
                    for (std::size_t s = 0; s < sectors.size(); ++s) {
                        if (overlaps(walk[static_cast<std::size_t>(k)], sectors[s].record)) {
                            reaches.push_back(
                                Reach{s, walk[static_cast<std::size_t>(k)].fileOffset == sectors[s].record.fileOffset});
                        }
                    }
                }
                // A track that lists nothing may be one its image's disk size
                // rules out; another image may take the same place.
                if (listed == 0) {
                    continue;
                }
                known = reachesFrom.emplace(start, std::move(reaches)).first;
            }
            for (const Reach& reach : known->second) {
                const RegionSector& sector = sectors[reach.sector];
                if (!(reach.sameRecord && other == image && track == sector.at.track)) {
                    shared = SharedRecord{true, reach.sector, other, track};
                    break;
                }
            }
        }
    }
    reader.selectImage(image);
    return shared;
}
