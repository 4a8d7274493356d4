#pragma once

#include <string>
#include <vector>

#include "testkit/d88_image_builder.h"

namespace d88test {

// Files crafted so that a reader whose cost follows its walks, not the
// file's bytes, shows it. Each holds the label, PROG and both regions of a
// master disk at the end of long chains of junk records (ids no read asks
// for), and every image of the file is that master disk seen through a
// header of its own. `scale` (1 ... 64) shortens the chains and takes fewer
// images, for tests and fuzz seeds: 64 is the full size.

// One chain of 65,535 records; every (image, track) starts at a record of
// its own, each read at an earlier record than the one before it.
Bytes backwardTracksFile(int scale = 64);
// Five separate long chains that the tracks take in turns (track t starts
// chain t % 5).
Bytes fiveChainsFile(int scale = 64);
// Records 4,097 bytes apart: each junk record holds 4,081 bytes of data.
Bytes sparseRecordsFile(int scale = 64);
// Eight chains interleaved in the same bytes: record i of chain k lies at
// 128 i + 16 k, so that each record's data is the other chains' headers;
// all eight lead into one copy of the disk's records. Track t starts chain
// t % 8.
Bytes interleavedChainsFile(int scale = 64);
// `images` images whose tracks all start at one chain of 65,535 records,
// every junk record flagged with a data CRC error.
Bytes flaggedLongTrackFile(int images = 4, int scale = 64);

struct CraftedFile {
    const char* name;
    Bytes (*make)(int scale);
};
// The five above, by file name.
const std::vector<CraftedFile>& craftedFiles();

}  // namespace d88test
