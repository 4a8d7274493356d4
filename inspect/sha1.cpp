#include "inspect/sha1.h"

#include <cstring>

namespace {

constexpr std::uint32_t rotl(std::uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

std::uint32_t readBe32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16
           | static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

}  // namespace

void Sha1::block(const std::uint8_t* bytes)
{
    // The message schedule kept as 16 words, each later word made in place.
    std::uint32_t w[16];
    for (std::size_t t = 0; t < 16; ++t) {
        w[t] = readBe32(bytes + 4 * t);
    }
    std::uint32_t a = state_[0];
    std::uint32_t b = state_[1];
    std::uint32_t c = state_[2];
    std::uint32_t d = state_[3];
    std::uint32_t e = state_[4];
    const auto step = [&](std::uint32_t f, std::uint32_t k, std::uint32_t word) {
        const std::uint32_t temp = rotl(a, 5) + f + e + k + word;
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = temp;
    };
    const auto word = [&](int t) {
        if (t >= 16) {
            w[t & 15] = rotl(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
        }
        return w[t & 15];
    };
    for (int t = 0; t < 20; ++t) {
        step((b & c) | (~b & d), 0x5A827999, word(t));
    }
    for (int t = 20; t < 40; ++t) {
        step(b ^ c ^ d, 0x6ED9EBA1, word(t));
    }
    for (int t = 40; t < 60; ++t) {
        step((b & c) | (b & d) | (c & d), 0x8F1BBCDC, word(t));
    }
    for (int t = 60; t < 80; ++t) {
        step(b ^ c ^ d, 0xCA62C1D6, word(t));
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

void Sha1::update(const std::uint8_t* bytes, std::size_t size)
{
    length_ += size;
    if (pendingSize_ > 0) {
        const std::size_t take = size < 64 - pendingSize_ ? size : 64 - pendingSize_;
        std::memcpy(pending_ + pendingSize_, bytes, take);
        pendingSize_ += take;
        bytes += take;
        size -= take;
        if (pendingSize_ < 64) {
            return;
        }
        block(pending_);
        pendingSize_ = 0;
    }
    for (; size >= 64; bytes += 64, size -= 64) {
        block(bytes);
    }
    if (size > 0) {
        std::memcpy(pending_, bytes, size);
        pendingSize_ = size;
    }
}

Sha1::Digest Sha1::finish()
{
    // 0x80, zeros up to 56 bytes of a block, then the length in bits.
    const std::uint64_t bits = length_ * 8;
    std::uint8_t tail[72] = {0x80};
    const std::size_t padding = (pendingSize_ < 56 ? 56 : 120) - pendingSize_;
    for (int i = 0; i < 8; ++i) {
        tail[padding + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    }
    update(tail, padding + 8);
    Digest digest;
    for (std::size_t i = 0; i < 5; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
        }
    }
    return digest;
}
