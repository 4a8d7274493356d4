// The checksums kestrel-inspect gives, against the published test vectors:
// FIPS 180's for SHA-1, the check value of the CRC-32 of zip files.
#include "inspect/checksums.h"
#include "inspect/crc32.h"
#include "inspect/sha1_x86.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The length is passed on its own, so the empty message works like any other.
Checksums of(const std::string& text)
{
    return checksumsOf(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The lengths matter as well as the text: 56 bytes leave no room for the length in their block,
// 112 bytes leave room in the second, and a million bytes are exactly 15,625 blocks, so that the
// padding gets a block to itself.
TEST(Checksums, MatchThePublishedVectors)
{
    struct Vector {
        std::string message;
        const char* sha1;
    };
    const std::vector<Vector> vectors = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "a49b2446a02c645bf419f995b67091253a04a259"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Vector& v : vectors) {
        // Cut to 20 characters, or a failure would print a million.
        SCOPED_TRACE(v.message.substr(0, 20));
        EXPECT_EQ(of(v.message).sha1, v.sha1);
    }
    EXPECT_EQ(of("123456789").crc32, "cbf43926");
    EXPECT_EQ(of("").crc32, "00000000");
}

TEST(Checksums, PiecesOfAnySizeGiveTheWholesChecksums)
{
    // Across every place a 64-byte block can be split, and the 55/56-byte
    // edge where the length no longer fits the last block.
    std::vector<std::uint8_t> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    // SHA-1 adds one byte and an 8-byte length: 55 + 9 = 64 just fills a block, while 56 needs
    // another. 119 and 120 are the same edge one block later.
    for (std::size_t size : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 300u}) {
        const Checksums whole = checksumsOf(bytes.data(), size);
        // Split 0 makes the first piece empty; at size 65 the last split, 5 * 13, makes the second
        // one empty.
        for (std::size_t split = 0; split <= size; split += 13) {
            ChecksumMaker maker;
            maker.update(bytes.data(), split);
            maker.update(bytes.data() + split, size - split);
            const Checksums pieces = maker.finish();
            EXPECT_EQ(pieces.sha1, whole.sha1) << size << " split at " << split;
            EXPECT_EQ(pieces.crc32, whole.crc32) << size << " split at " << split;
        }
    }
}

// Compares the bare block function, without padding: the portable one is called block by block,
// the processor's once for all 40, so that carrying the state from block to block is checked too.
TEST(Checksums, ProcessorsShaRoundsAreThePortableOnes)
{
    if (!sha1x86::available()) {
        GTEST_SKIP() << "no SHA extensions on this processor";
    }
    std::vector<std::uint8_t> bytes(64 * 40);
    std::uint32_t seed = 99;
    for (std::uint8_t& byte : bytes) {
        // The low bits of such a generator repeat after a few steps, so each byte is taken from
        // bits 16 to 23.
        seed = seed * 1103515245U + 12345U;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    // SHA-1's starting state; both sides must begin from the same one.
    std::uint32_t portable[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::uint32_t processor[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    for (std::size_t k = 0; k < 40; ++k) {
        Sha1::portableBlock(portable, bytes.data() + 64 * k);
    }
    sha1x86::blocks(processor, bytes.data(), 40);
    EXPECT_EQ(std::vector<std::uint32_t>(portable, portable + 5), std::vector<std::uint32_t>(processor, processor + 5));
}

// Checks two implementations against each other, with lengths from nothing to 70,000 bytes.
TEST(Checksums, WebPagesCrc32IsZlibs)
{
    std::vector<std::uint8_t> bytes(70000);
    std::uint32_t seed = 12345;
    for (std::uint8_t& byte : bytes) {
        seed = seed * 1103515245U + 12345U;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    for (std::size_t size : {0u, 1u, 7u, 64u, 1000u, 70000u}) {
        EXPECT_EQ(continueCrc32ByTable(0, bytes.data(), size), continueCrc32(0, bytes.data(), size)) << size;
    }
    // Continued from a value other than 0.
    EXPECT_EQ(continueCrc32ByTable(0xCBF43926U, bytes.data(), 100), continueCrc32(0xCBF43926U, bytes.data(), 100));
}

}  // namespace
