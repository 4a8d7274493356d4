/*
 * Computes the CRC-32 with one lookup a byte, in a table built at compile time.
 */
#include "inspect/crc32.h"

#include <array>

namespace {

// The reflected polynomial 0x04C11DB7, a byte at a time.
constexpr std::array<std::uint32_t, 256> crcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}();

}  // namespace

std::uint32_t continueCrc32ByTable(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size)
{
    // Undoes the inversion that ended the call before, so that pieces chain into one CRC; a size
    // of 0 gives crc back.
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc = crcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}
