#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// SHA-1 (FIPS 180-4), for matching dumps against the lists collectors keep,
// which give each disk's SHA-1. Not for anything that needs a secure hash.
class Sha1 {
public:
    using Digest = std::array<std::uint8_t, 20>;

    void update(const std::uint8_t* bytes, std::size_t size);
    // The digest of everything given so far; the object is spent after it.
    Digest finish();

    // The portable rounds alone, for holding the processor's own to them.
    static void portableBlock(std::uint32_t* state, const std::uint8_t* bytes);

private:
    // `count` whole blocks, through the processor's SHA extensions where it
    // has them.
    void blocks(const std::uint8_t* bytes, std::size_t count);

    std::uint32_t state_[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::uint64_t length_ = 0;  // bytes given so far
    std::uint8_t pending_[64] = {};
    std::size_t pendingSize_ = 0;
};
