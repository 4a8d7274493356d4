#pragma once

#include <cstddef>
#include <cstdint>

// The CRC-32 of zip files (zlib's): `crc` (0 to start with) continued over
// `size` more bytes.
std::uint32_t continueCrc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size);

// The same from a table of its own, for the web page: Debian packages zlib
// for Linux and MinGW-w64, not for emscripten. Held to zlib's by the tests.
std::uint32_t continueCrc32ByTable(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size);
