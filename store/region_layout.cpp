/*
 * Works out how much room a region's files take and builds the region's bytes, directory first.
 * Both functions count the directory at the region's full number of entries, even when fewer files
 * are given. The caller compares the first function's result with the region's length before it
 * calls the second, which relies on that.
 */
#include "store/region_layout.h"

#include <algorithm>
#include <numeric>

std::size_t regionBytesNeeded(const MusRegion& region, const std::vector<MusFileToStore>& files)
{
    return std::accumulate(files.begin(), files.end(), musDirectoryEntrySize * static_cast<std::size_t>(region.entryCount),
                           [](std::size_t sum, const MusFileToStore& file) { return sum + file.bytes.size(); });
}

std::vector<std::uint8_t> layOutRegion(const MusRegion& region, const std::vector<MusFileToStore>& files)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(region.length), 0);
    std::size_t offset = musDirectoryEntrySize * static_cast<std::size_t>(region.entryCount);
    const std::size_t entries = std::min(files.size(), static_cast<std::size_t>(region.entryCount));
    for (std::size_t k = 0; k < entries; ++k) {
        const std::vector<std::uint8_t>& file = files[k].bytes;
        // A region is at most 65,535 bytes long, so both fit 16 bits.
        std::uint8_t* entry = bytes.data() + musDirectoryEntrySize * k;
        // The low byte comes first: an offset of 300 (0x012C) is stored as 2C 01.
        entry[0] = static_cast<std::uint8_t>(offset & 0xFF);
        entry[1] = static_cast<std::uint8_t>(offset >> 8);
        entry[2] = static_cast<std::uint8_t>(file.size() & 0xFF);
        entry[3] = static_cast<std::uint8_t>(file.size() >> 8);
        std::copy(file.begin(), file.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        offset += file.size();
    }
    return bytes;
}
