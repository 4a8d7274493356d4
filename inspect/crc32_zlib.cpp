/*
 * Continues a CRC-32 through zlib, at most 1 GiB a call.
 */
#include "inspect/crc32.h"

#include <zlib.h>

std::uint32_t continueCrc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size)
{
    // zlib counts in uInt.
    constexpr std::size_t most = std::size_t{1} << 30;
    uLong value = crc;
    // A size of 0 never reaches zlib and returns crc as given.
    while (size > 0) {
        const std::size_t piece = size < most ? size : most;
        value = crc32(value, bytes, static_cast<uInt>(piece));
        bytes += piece;
        size -= piece;
    }
    return static_cast<std::uint32_t>(value);
}
