#include "testkit/crafted_files.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <stdexcept>

#include "reader/d88_reader.h"
#include "testkit/long_track_file.h"

namespace d88test {

namespace {

constexpr std::uint8_t junkId = 0xEE;
constexpr std::size_t recordHeaderSize = 16;
constexpr std::size_t headerSize = ImageBuilder::headerSize;
constexpr int longestWalk = D88Reader::maxTrackRecords;
constexpr std::uint8_t dataCrcError = 0xB0;

void put16(Bytes& out, std::size_t at, std::uint32_t value)
{
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(Bytes& out, std::size_t at, std::int64_t value)
{
    for (std::size_t i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

struct Junk {
    std::size_t dataSize = 0;
    std::uint8_t status = 0;
};

// Writes a junk record header at `at` (the bytes must be there); it claims
// the longest walk, so only the chain's end ends a walk over it.
void putJunk(Bytes& out, std::size_t at, std::size_t serial, std::size_t dataSize, std::uint8_t status = 0)
{
    out[at] = junkId;
    out[at + 1] = junkId;
    out[at + 2] = static_cast<std::uint8_t>(serial);
    out[at + 3] = junkId;
    put16(out, at + 4, longestWalk);
    out[at + 8] = status;
    put16(out, at + 14, static_cast<std::uint32_t>(dataSize));
}

// Appends the records the master disk's reads ask for, each claiming the
// longest walk.
void appendDiskRecords(Bytes& out)
{
    for (const SectorRecord& record : masterReadRecords()) {
        const std::size_t at = out.size();
        out.resize(at + recordHeaderSize, 0);
        out[at] = record.c;
        out[at + 1] = record.h;
        out[at + 2] = record.r;
        out[at + 3] = record.n;
        put16(out, at + 4, longestWalk);
        put16(out, at + 14, static_cast<std::uint32_t>(record.data.size()));
        out.insert(out.end(), record.data.begin(), record.data.end());
    }
}

int junkRecords(int scale)
{
    if (scale < 1 || scale > 64) {
        throw std::invalid_argument("crafted file: scale out of range");
    }
    const int junk = longestWalk - static_cast<int>(masterReadRecords().size());
    return junk * scale / 64;
}

int imagesOf(int scale)
{
    return std::max(1, scale);
}

// Image 0 is `first` (its header at 0, its track table set here); images
// 1 ... images - 1 are bare headers after it. Track t of image i starts at
// the file offset startOf(i, t).
Bytes withImages(Bytes first, int images, const std::function<std::int64_t(int, int)>& startOf)
{
    put32(first, 0x1C, static_cast<std::int64_t>(first.size()));
    for (int track = 0; track < ImageBuilder::trackCount; ++track) {
        put32(first, 0x20 + 4 * static_cast<std::size_t>(track), startOf(0, track));
    }
    std::vector<Bytes> parts{first};
    std::int64_t imageStart = static_cast<std::int64_t>(first.size());
    for (int image = 1; image < images; ++image) {
        ImageBuilder bare;
        bare.name("BARE HEADER");
        for (int track = 0; track < ImageBuilder::trackCount; ++track) {
            bare.trackOffset(track, static_cast<std::int32_t>(startOf(image, track) - imageStart));
        }
        parts.push_back(bare.build());
        imageStart += static_cast<std::int64_t>(headerSize);
    }
    return joinImages(parts);
}

// A zero header with this name, and room for `records` bytes after it.
Bytes imageWithRoom(const char* name, std::size_t records)
{
    Bytes out(headerSize + records, 0);
    for (std::size_t i = 0; name[i] != 0 && i < 16; ++i) {
        out[i] = static_cast<std::uint8_t>(name[i]);
    }
    return out;
}

// One chain of junk records and then the disk's records, right after the
// header.
Bytes singleChain(int junk, std::size_t dataSize, std::uint8_t status)
{
    const std::size_t stride = recordHeaderSize + dataSize;
    Bytes out = imageWithRoom("CRAFTED", stride * static_cast<std::size_t>(junk));
    for (std::size_t i = 0; i < static_cast<std::size_t>(junk); ++i) {
        putJunk(out, headerSize + stride * i, i, dataSize, status);
    }
    appendDiskRecords(out);
    return out;
}

}  // namespace

Bytes backwardTracksFile(int scale)
{
    const int junk = junkRecords(scale);
    const int images = imagesOf(scale);
    const std::int64_t starts = std::int64_t{images} * ImageBuilder::trackCount;
    if (starts > junk) {
        throw std::invalid_argument("backward tracks: more tracks than records");
    }
    // The first track read starts latest; each one after it a record earlier.
    const auto startOf = [&](int image, int track) {
        const std::int64_t order = std::int64_t{image} * ImageBuilder::trackCount + track;
        return static_cast<std::int64_t>(headerSize) + 16 * (starts - 1 - order);
    };
    return withImages(singleChain(junk, 0, 0), images, startOf);
}

Bytes fiveChainsFile(int scale)
{
    return longTrackChainsFile(junkRecords(scale) + static_cast<int>(masterReadRecords().size()), 5,
                               imagesOf(scale));
}

Bytes sparseRecordsFile(int scale)
{
    constexpr std::size_t sparseData = 4081;
    // As many records as make the same bytes as the full-size backward file
    // made 30 times over.
    const int junk = 8177 * scale / 64;
    const auto startOf = [](int, int) { return static_cast<std::int64_t>(headerSize); };
    return withImages(singleChain(std::max(junk, 1), sparseData, 0), imagesOf(scale), startOf);
}

Bytes interleavedChainsFile(int scale)
{
    constexpr std::size_t chains = 8;
    constexpr std::size_t stride = recordHeaderSize * chains;
    const auto perChain = static_cast<std::size_t>(junkRecords(scale));
    const std::size_t tail = headerSize + stride * perChain;
    Bytes out = imageWithRoom("INTERLEAVED", stride * perChain);
    for (std::size_t i = 0; i < perChain; ++i) {
        for (std::size_t k = 0; k < chains; ++k) {
            const std::size_t at = headerSize + stride * i + recordHeaderSize * k;
            // The last record of each chain leads to the disk's records.
            const std::size_t dataSize = i + 1 < perChain ? stride - recordHeaderSize : tail - at - recordHeaderSize;
            putJunk(out, at, i, dataSize);
        }
    }
    appendDiskRecords(out);
    const auto startOf = [](int, int track) {
        return static_cast<std::int64_t>(headerSize + recordHeaderSize * (static_cast<std::size_t>(track) % chains));
    };
    return withImages(out, imagesOf(scale), startOf);
}

Bytes flaggedLongTrackFile(int images, int scale)
{
    const auto startOf = [](int, int) { return static_cast<std::int64_t>(headerSize); };
    return withImages(singleChain(junkRecords(scale), 0, dataCrcError), std::max(images, 1), startOf);
}

namespace {

// Records of 16 bytes that fill a file of 64 MiB with `images` headers and
// the disk's records, scaled.
std::size_t denseRecords(int scale)
{
    constexpr std::size_t fileSize = std::size_t{64} << 20;
    std::size_t diskBytes = 0;
    for (const SectorRecord& record : masterReadRecords()) {
        diskBytes += recordHeaderSize + record.data.size();
    }
    const std::size_t full = (fileSize - 64 * headerSize - diskBytes) / recordHeaderSize;
    return full * static_cast<std::size_t>(std::max(1, junkRecords(scale))) / static_cast<std::size_t>(junkRecords(64));
}

}  // namespace

Bytes denseRegionFile(int scale)
{
    const std::size_t records = denseRecords(scale);
    const int images = imagesOf(scale);
    const auto tracks = static_cast<std::size_t>(images) * ImageBuilder::trackCount;
    Bytes out = imageWithRoom("DENSE REGION", recordHeaderSize * records);
    for (std::size_t i = 0; i < records; ++i) {
        putJunk(out, headerSize + recordHeaderSize * i, i, 0);
    }
    appendDiskRecords(out);
    // The k-th track read starts at place k * jump (mod the tracks) of the
    // chain: a jump prime to the count of tracks visits every place once.
    const std::size_t spacing = records / tracks;
    std::size_t jump = tracks * 4 / 7 + 1;
    while (std::gcd(jump, tracks) != 1) {
        ++jump;
    }
    const auto startOf = [=](int image, int track) {
        const std::size_t order =
            static_cast<std::size_t>(image) * ImageBuilder::trackCount + static_cast<std::size_t>(track);
        const std::size_t place = order * jump % tracks;
        return static_cast<std::int64_t>(headerSize + recordHeaderSize * spacing * place);
    };
    return withImages(out, images, startOf);
}

Bytes denseChainsFile(int scale)
{
    const std::size_t records = denseRecords(scale);
    const int images = imagesOf(scale);
    const auto tracks = static_cast<std::size_t>(images) * ImageBuilder::trackCount;
    // Each chain and the record of count 0 that ends it (all zero).
    const std::size_t chain = records / tracks;
    Bytes out = imageWithRoom("DENSE CHAINS", recordHeaderSize * records);
    for (std::size_t i = 0; i < records; ++i) {
        if (i % chain + 1 < chain) {
            putJunk(out, headerSize + recordHeaderSize * i, i, 0);
        }
    }
    appendDiskRecords(out);
    const auto startOf = [=](int image, int track) {
        const std::size_t order =
            static_cast<std::size_t>(image) * ImageBuilder::trackCount + static_cast<std::size_t>(track);
        return static_cast<std::int64_t>(headerSize + recordHeaderSize * chain * order);
    };
    return withImages(out, images, startOf);
}

const std::vector<CraftedFile>& craftedFiles()
{
    static const std::vector<CraftedFile> files = {
        {"backward-tracks.d88", backwardTracksFile},
        {"five-chains.d88", fiveChainsFile},
        {"sparse-records.d88", sparseRecordsFile},
        {"interleaved-chains.d88", interleavedChainsFile},
        {"flagged-long-track.d88", [](int scale) { return flaggedLongTrackFile(4, scale); }},
        {"dense-region.d88", denseRegionFile},
        {"dense-chains.d88", denseChainsFile},
    };
    return files;
}

}  // namespace d88test
