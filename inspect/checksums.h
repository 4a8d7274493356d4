#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "inspect/sha1.h"

// The CRC-32 (zlib's, the one of zip files) and the SHA-1 of some bytes,
// as the lists of known dumps give them: lower-case hex, the CRC-32 as 8
// digits.
struct Checksums {
    std::string crc32;
    std::string sha1;
};

class ChecksumMaker {
public:
    void update(const std::uint8_t* bytes, std::size_t size);
    // The object is spent after it.
    Checksums finish();

private:
    std::uint32_t crc_ = 0;
    Sha1 sha1_;
};

Checksums checksumsOf(const std::uint8_t* bytes, std::size_t size);
