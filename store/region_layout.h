#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/extraction_plans.h"

// One MUS file to be stored, as read from the folder.
struct MusFileToStore {
    std::string name;  // "MUS01P" and the like
    bool present = false;
    std::vector<std::uint8_t> bytes;
};

// The bytes a region's files take: the directory of the region's entries,
// then every file.
std::size_t regionBytesNeeded(const MusRegion& region, const std::vector<MusFileToStore>& files);

// The region as kestrel-extract splits it: a directory entry for each file
// (offset and size, 16-bit little-endian), the files one after another in
// number order from the end of the directory on, and zeros to the region's
// end. A missing file is an entry of size 0 at the offset where the next
// file starts. Only for files that fit (regionBytesNeeded <= length).
std::vector<std::uint8_t> layOutRegion(const MusRegion& region, const std::vector<MusFileToStore>& files);
