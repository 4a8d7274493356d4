/*
 * Computes SHA-1 over bytes handed in by pieces of whatever size. update tops up a part-filled
 * 64-byte block first, passes whole blocks on straight from the caller's memory and keeps the rest
 * for the next call. blocks sends them to the processor's instructions or to portableBlock, and
 * both change the five state words in place. finish feeds the padding through update as well, so
 * it alters the state and has to be the last call.
 */
#include "inspect/sha1.h"

#include <cstring>

#include "inspect/sha1_x86.h"

namespace {

// bits must be 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit
// value.
constexpr std::uint32_t rotl(std::uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

std::uint32_t readBe32(const std::uint8_t* bytes)
{
    // Each byte is widened before its shift; as a plain int, a first byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16
           | static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

// One round of each kind: e takes the new value and b is rotated, so that
// five calls with the five words passed round in turn make five rounds with
// no word moved.
inline void choose(std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d, std::uint32_t& e,
                   std::uint32_t word)
{
    e += rotl(a, 5) + ((b & c) | (~b & d)) + 0x5A827999U + word;
    b = rotl(b, 30);
}

inline void parity(std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d, std::uint32_t& e,
                   std::uint32_t word, std::uint32_t k)
{
    e += rotl(a, 5) + (b ^ c ^ d) + k + word;
    b = rotl(b, 30);
}

inline void majority(std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d, std::uint32_t& e,
                     std::uint32_t word)
{
    e += rotl(a, 5) + ((b & c) | (b & d) | (c & d)) + 0x8F1BBCDCU + word;
    b = rotl(b, 30);
}

}  // namespace

void Sha1::portableBlock(std::uint32_t* state, const std::uint8_t* bytes)
{
    // The message schedule kept as 16 words, each later word made in place.
    std::uint32_t w[16];
    for (std::size_t t = 0; t < 16; ++t) {
        w[t] = readBe32(bytes + 4 * t);
    }
    // Ask for each t once and in rising order: from 16 on, a call overwrites the word of 16 rounds
    // before, its own last term. word(16) mixes w[13], w[8], w[2] and w[0], and stores the result
    // in w[0].
    const auto word = [&w](std::size_t t) {
        if (t >= 16) {
            w[t & 15] = rotl(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
        }
        return w[t & 15];
    };
    std::uint32_t a = state[0];
    std::uint32_t b = state[1];
    std::uint32_t c = state[2];
    std::uint32_t d = state[3];
    std::uint32_t e = state[4];
    // After five calls the names are back in their first places, so the rounds go by fives.
    for (std::size_t t = 0; t < 20; t += 5) {
        choose(a, b, c, d, e, word(t));
        choose(e, a, b, c, d, word(t + 1));
        choose(d, e, a, b, c, word(t + 2));
        choose(c, d, e, a, b, word(t + 3));
        choose(b, c, d, e, a, word(t + 4));
    }
    for (std::size_t t = 20; t < 40; t += 5) {
        parity(a, b, c, d, e, word(t), 0x6ED9EBA1U);
        parity(e, a, b, c, d, word(t + 1), 0x6ED9EBA1U);
        parity(d, e, a, b, c, word(t + 2), 0x6ED9EBA1U);
        parity(c, d, e, a, b, word(t + 3), 0x6ED9EBA1U);
        parity(b, c, d, e, a, word(t + 4), 0x6ED9EBA1U);
    }
    for (std::size_t t = 40; t < 60; t += 5) {
        majority(a, b, c, d, e, word(t));
        majority(e, a, b, c, d, word(t + 1));
        majority(d, e, a, b, c, word(t + 2));
        majority(c, d, e, a, b, word(t + 3));
        majority(b, c, d, e, a, word(t + 4));
    }
    for (std::size_t t = 60; t < 80; t += 5) {
        parity(a, b, c, d, e, word(t), 0xCA62C1D6U);
        parity(e, a, b, c, d, word(t + 1), 0xCA62C1D6U);
        parity(d, e, a, b, c, word(t + 2), 0xCA62C1D6U);
        parity(c, d, e, a, b, word(t + 3), 0xCA62C1D6U);
        parity(b, c, d, e, a, word(t + 4), 0xCA62C1D6U);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void Sha1::blocks(const std::uint8_t* bytes, std::size_t count)
{
    // The processor is asked on the first call only, and the answer holds for all Sha1 objects.
    static const bool extensions = sha1x86::available();
    if (extensions) {
        sha1x86::blocks(state_, bytes, count);
        return;
    }
    for (; count > 0; --count, bytes += 64) {
        portableBlock(state_, bytes);
    }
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
        blocks(pending_, 1);
        // Between calls pendingSize_ stays below 64, which the subtractions here and in finish
        // rely on.
        pendingSize_ = 0;
    }
    const std::size_t whole = size / 64;
    blocks(bytes, whole);
    bytes += 64 * whole;
    size -= 64 * whole;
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
    // The tail ends exactly on a block boundary. With 3 bytes pending, padding is 53 and the tail
    // 61, making 64; with 60 pending there is no room for the length, so padding is 60 and the
    // tail 68, making 128. The longest tail, with 56 pending, is 64 + 8 = 72 bytes.
    const std::size_t padding = (pendingSize_ < 56 ? 56 : 120) - pendingSize_;
    for (int i = 0; i < 8; ++i) {
        tail[padding + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    }
    // This adds the tail to length_ too, so the bit count had to be taken before it.
    update(tail, padding + 8);
    Digest digest;
    for (std::size_t i = 0; i < 5; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
        }
    }
    return digest;
}
