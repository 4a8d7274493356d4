#include "reader/d88_reader.h"

#include <gtest/gtest.h>

TEST(D88Reader, StartsClosed)
{
    D88Reader reader;
    EXPECT_EQ(reader.imageCount(), 0);
    EXPECT_EQ(reader.currentImage(), -1);
    EXPECT_EQ(reader.mediaType(), -1);
}
