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

// The densest files: records of 16 bytes (no data) filling 64 MiB, so
// that a reader keeps as many records as a file of that size can hold.
// In the first, one chain of them, whose 10,496 tracks (64 images of 164)
// each start at a place of their own, 400 records apart, visited in an
// order that jumps all over the chain; each track's walk is 65,535 records.
Bytes denseRegionFile(int scale = 64);
// In the second, each track is a chain of its own of about 400 records,
// which a record of count 0 ends: every walk is a run of its own.
Bytes denseChainsFile(int scale = 64);

struct CraftedFile {
    const char* name;
    Bytes (*make)(int scale);
};
// The seven above, by file name.
const std::vector<CraftedFile>& craftedFiles();

}  // namespace d88test
