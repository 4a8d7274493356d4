// Writes the fuzzers' seed corpus into a folder: sound disks of the set and
// a few damaged ones, small enough for the fuzzers to mutate.
#include <cstdio>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "testkit/crafted_files.h"
#include "testkit/d88_image_builder.h"
#include "testkit/kestrel_disks.h"
#include "testkit/long_track_file.h"

using namespace d88test;

namespace {

// A disk with few, small files: it keeps the seeds short. `seed` and
// `longer` tell one disk's files from another's.
MusFiles tinyFiles(std::size_t pCount, std::size_t fCount, unsigned seed = 0, std::size_t longer = 0)
{
    MusFiles files;
    for (std::size_t k = 0; k < pCount; ++k) {
        files.pForm.push_back(pattern(3 + longer + k, seed + static_cast<unsigned>(k)));
    }
    for (std::size_t k = 0; k < fCount; ++k) {
        files.fForm.push_back(pattern(5 + longer + k, seed + static_cast<unsigned>(k + 100)));
    }
    return files;
}

// Long enough that walking the track again for every read takes longer
// than the fuzzers' timeout, short enough that walking it once is instant.
constexpr int longTrackRecords = 32768;
constexpr int longTrackImages = 8;
constexpr int chainsTrackRecords = 16000;
constexpr int chainsTrackImages = 64;

// The fuzzers take inputs of up to 1.25 MiB (-max_len=1310720): room for a
// track of 65,535 records of no data, the longest walk, and the disk's
// records after it.
constexpr std::size_t largestSeed = 1310720;

// The scale of each crafted file that keeps it within that. Every crafted
// file of the test kit needs one: a file added there and not here stops
// the seeds from being written.
const std::map<std::string, int> craftedSeedScales = {
    {"backward-tracks.d88", 48}, {"five-chains.d88", 9},       {"sparse-records.d88", 1},
    {"interleaved-chains.d88", 6}, {"flagged-long-track.d88", 48}, {"dense-region.d88", 1},
    {"dense-chains.d88", 1},
};

Bytes truncated(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s OUTPUT-FOLDER\n", argc > 0 ? argv[0] : "make-fuzz-seeds");
        return 1;
    }
    const std::string folder = argv[1];
    try {
        // Each disk has files of its own: a run that cuts a disk it should
        // pass over, or passes over one it should cut, leaves other files.
        const Bytes master = masterDisk(pattern(100, 1), tinyFiles(10, 11), Layout::usedSectorsOnly).build();
        const Bytes data = dataDisk(tinyFiles(11, 11, 500), dataLabelText, Layout::usedSectorsOnly).build();
        const Bytes user = dataDisk(tinyFiles(11, 11, 1000, 2), userLabelText, Layout::usedSectorsOnly).build();

        ImageBuilder small;
        small.name("SMALL").addSector(0, 0, 0, 1, 1, pattern(256, 7));
        small.addSector(0, 0, 0, 2, 1, pattern(256, 8));
        small.addSector(1, 0, 1, 1, 0, pattern(128, 9));

        // A user disk whose two MUS regions are there whole, one sector
        // flagged, as kestrel-store needs them: the store fuzzer writes it.
        ImageBuilder wholeRegions = dataDisk(tinyFiles(11, 11), userLabelText, Layout::usedSectorsOnly);
        Bytes pRegion = musRegion(tinyFiles(11, 11).pForm);
        Bytes fRegion = musRegion(tinyFiles(11, 11).fForm);
        pRegion.resize(7168, 0);
        fRegion.resize(10240, 0);
        wholeRegions.writeRun(dataPStart, pRegion).writeRun(dataFStart, fRegion);
        wholeRegions.findSector(dataFStart)->status = 0xB0;

        ImageBuilder labelOnly = labelledDisk(masterLabelText, "LABEL ONLY", Layout::usedSectorsOnly);

        std::vector<std::pair<std::string, Bytes>> seeds = {
            {"master-data", joinImages({master, data})},
            {"data-user-master", joinImages({data, user, master})},
            {"small", small.build()},
            {"small-twice-zero-size", joinImages({ImageBuilder(small).diskSize(0).build(), small.build()})},
            {"label-only", labelOnly.build()},
            {"master-user-whole-regions", joinImages({master, wholeRegions.build()})},
            {"master-cut-in-sector-data", truncated(master, ImageBuilder::headerSize + 3 * (16 + 1024) + 100)},
            {"header-only", truncated(small.build(), ImageBuilder::headerSize)},
            // Every image walks one long track: a reader whose cost grows
            // with the walks rather than the bytes times out on it.
            {"long-track", longTrackFile(longTrackRecords, longTrackImages)},
            // Tracks that take turns between two such tracks: a reader that
            // keeps one walked track only walks a whole one at every turn.
            {"long-track-chains", longTrackChainsFile(chainsTrackRecords, 2, chainsTrackImages)},
            // Track t starts t records into the long track: every track is
            // a walk of its own, each starting inside the records walked.
            {"long-track-staggered", longTrackFile(longTrackRecords, longTrackImages, 1)},
        };
        std::vector<std::pair<std::string, Bytes>> files;
        for (auto& [name, bytes] : seeds) {
            files.emplace_back(name + ".d88", std::move(bytes));
        }
        // The crafted files, cut down to fit: a reader whose cost follows
        // its walks takes seconds on each.
        for (const CraftedFile& crafted : craftedFiles()) {
            const auto scale = craftedSeedScales.find(crafted.name);
            if (scale == craftedSeedScales.end()) {
                throw std::runtime_error(std::string("no seed scale for the crafted file ") + crafted.name);
            }
            files.emplace_back(std::string("crafted-") + crafted.name, crafted.make(scale->second));
        }
        for (const auto& [name, bytes] : files) {
            if (bytes.size() > largestSeed) {
                throw std::runtime_error(name + " is longer than a fuzzer's input may be");
            }
            writeFileBytes(folder + "/" + name, bytes);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make-fuzz-seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
