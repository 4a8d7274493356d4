// Drives every operation of the reader over whatever image a fuzz input
// describes: the scan, every selection, and sector reads, runs and listings
// over every track with a spread of ids, sizes and sector ranges.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_input_file.h"
#include "reader/d88_reader.h"

namespace {

constexpr int guard = 64;

// The destination sits between two guard areas that no read may touch.
struct GuardedBuffer {
    std::array<std::uint8_t, guard> before;
    std::array<std::uint8_t, 4096> bytes;
    std::array<std::uint8_t, guard> after;

    void reset()
    {
        before.fill(0xA5);
        bytes.fill(0x5A);
        after.fill(0xA5);
    }
    void check() const
    {
        for (int i = 0; i < guard; ++i) {
            if (before[i] != 0xA5 || after[i] != 0xA5) {
                std::abort();
            }
        }
    }
};

void requireWithin(int result, int limit)
{
    if (result < 0 || result > limit) {
        std::abort();
    }
}

void exerciseTrack(D88Reader& reader, GuardedBuffer& buffer, int track)
{
    const int capacity = static_cast<int>(buffer.bytes.size());
    buffer.reset();
    const int listed = reader.listSectorIds(track, buffer.bytes.data(), 4 * 16);
    requireWithin(listed, 4 * 16);
    if (listed % 4 != 0) {
        std::abort();
    }
    std::uint8_t ids[4 * 16];
    std::memcpy(ids, buffer.bytes.data(), static_cast<std::size_t>(listed));
    buffer.check();

    for (int i = 0; i < listed / 4 && i < 4; ++i) {
        const int c = ids[4 * i];
        const int h = ids[4 * i + 1];
        const int r = ids[4 * i + 2];
        const int n = ids[4 * i + 3];
        for (const int want : {0, 1, 128, capacity}) {
            buffer.reset();
            requireWithin(reader.readSector(track, c, h, r, n, buffer.bytes.data(), want), want);
            buffer.check();
        }
        buffer.reset();
        reader.setSectorRange(r, r + (i % 3));
        requireWithin(reader.readSectors(track, c, h, r, n, buffer.bytes.data(), capacity - i), capacity - i);
        buffer.check();
    }
    // Ids and size codes outside what any record can hold.
    buffer.reset();
    requireWithin(reader.readSectors(track, 0, 0, 1, 24, buffer.bytes.data(), capacity), 0);
    requireWithin(reader.readSectors(track, 0, 0, 1, -1, buffer.bytes.data(), capacity), 0);
    requireWithin(reader.readSector(track, -1, 256, 1 << 30, 3, buffer.bytes.data(), capacity), 0);
    buffer.check();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = writeFuzzInput(data, size);
    if (path.empty()) {
        return 0;
    }
    static GuardedBuffer buffer;
    D88Reader reader;
    if (!reader.open(path.c_str())) {
        return 0;
    }
    const int images = reader.imageCount();
    requireWithin(images, D88Reader::maxImages);
    for (int image = -1; image <= images; ++image) {
        const bool selected = reader.selectImage(image);
        if (selected != (image >= 0 && image < images) || reader.currentImage() != (selected ? image : -1)) {
            std::abort();
        }
        if (std::strlen(reader.diskName()) > 16) {
            std::abort();
        }
        // Images found at one offset read alike; one of them is enough.
        if (image > 4 && image < images) {
            continue;
        }
        for (int track = -1; track <= D88Reader::maxTracks; ++track) {
            exerciseTrack(reader, buffer, track);
        }
    }
    reader.open(nullptr);
    return 0;
}
