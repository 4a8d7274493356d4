/*
 * Answers continueCrc32 from the table, so that it needs no zlib.
 */
#include "inspect/crc32.h"

std::uint32_t continueCrc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size)
{
    return continueCrc32ByTable(crc, bytes, size);
}
