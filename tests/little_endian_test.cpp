/*
 * Checks the byte order, odd-offset reads and signedness of the little-endian readers on small
 * byte arrays.
 */
#include "reader/little_endian.h"

#include <gtest/gtest.h>

TEST(LittleEndian, AssemblesBytesLowFirstFromAnyAlignment)
{
    const std::uint8_t bytes[] = {0xAA, 0x34, 0x12, 0x78, 0x56, 0xFF};
    EXPECT_EQ(readLe16(bytes + 1), 0x1234);
    EXPECT_EQ(readLe32(bytes + 1), 0x56781234);
    // Sign extension would give -170 here, so 16-bit values must come back unsigned.
    EXPECT_EQ(readLe16(bytes + 4), 0xFF56);
}

TEST(LittleEndian, ThirtyTwoBitValuesAreSigned)
{
    const std::uint8_t minusOne[] = {0xFF, 0xFF, 0xFF, 0xFF};
    const std::uint8_t lowest[] = {0x00, 0x00, 0x00, 0x80};
    EXPECT_EQ(readLe32(minusOne), -1);
    EXPECT_EQ(readLe32(lowest), INT32_MIN);
}
