// The read-only views of the header that kestrel-inspect shows: where each
// image starts, and the selected image's disk-size field and track table
// as stored, whatever they say.
#include "reader/d88_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/d88_image_builder.h"
#include "tests/reader_fixture.h"

namespace {

using d88test::Bytes;
using d88test::ImageBuilder;
using d88test::pattern;

class ReaderAccessors : public ReaderFixture {};

TEST_F(ReaderAccessors, ImageOffsetIsWhereEachImageStarts)
{
    // Images of different lengths, so that each offset is the sum of the
    // lengths before it.
    ImageBuilder first;
    first.addSector(0, 0, 0, 1, 0, pattern(128, 1));
    ImageBuilder second;
    second.formatTracks(0, 2, 3, 1);
    const Bytes a = first.build();
    const Bytes b = second.build();
    open(d88test::joinImages({a, b, ImageBuilder().build()}));

    ASSERT_EQ(reader.imageCount(), 3);
    EXPECT_EQ(reader.imageOffset(0), 0);
    EXPECT_EQ(reader.imageOffset(1), static_cast<int>(a.size()));
    EXPECT_EQ(reader.imageOffset(2), static_cast<int>(a.size() + b.size()));
    EXPECT_EQ(reader.imageOffset(-1), -1);
    EXPECT_EQ(reader.imageOffset(3), -1);

    reader.open(nullptr);
    EXPECT_EQ(reader.imageOffset(0), -1);
    D88Reader neverOpened;
    EXPECT_EQ(neverOpened.imageOffset(0), -1);
}

TEST_F(ReaderAccessors, HeaderFieldsAreTheSelectedImagesAsStored)
{
    ImageBuilder first;
    first.addSector(0, 0, 0, 1, 0, pattern(128, 1));
    first.trackOffset(163, 0x12345678);
    // A disk size that steps back before the file ends the scan there.
    const Bytes second = ImageBuilder().diskSize(-100000).trackOffset(7, -16).build();
    const Bytes a = first.build();
    open(d88test::joinImages({a, second}));

    EXPECT_EQ(reader.diskSizeField(), 0) << "no image selected yet";
    EXPECT_EQ(reader.trackOffset(0), 0) << "no image selected yet";

    ASSERT_TRUE(reader.selectImage(0));
    EXPECT_EQ(reader.diskSizeField(), static_cast<int>(a.size()));
    EXPECT_EQ(reader.trackOffset(0), ImageBuilder::headerSize);
    EXPECT_EQ(reader.trackOffset(1), 0);
    EXPECT_EQ(reader.trackOffset(163), 0x12345678);
    EXPECT_EQ(reader.trackOffset(-1), 0);
    EXPECT_EQ(reader.trackOffset(164), 0);

    ASSERT_TRUE(reader.selectImage(1));
    EXPECT_EQ(reader.diskSizeField(), -100000);
    EXPECT_EQ(reader.trackOffset(0), 0);
    EXPECT_EQ(reader.trackOffset(7), -16);

    // A failed selection, and a new file, leave no image selected.
    EXPECT_FALSE(reader.selectImage(2));
    EXPECT_EQ(reader.diskSizeField(), 0);
    EXPECT_EQ(reader.trackOffset(7), 0);
    ASSERT_TRUE(reader.selectImage(0));
    open(a);
    EXPECT_EQ(reader.diskSizeField(), 0);
    EXPECT_EQ(reader.trackOffset(0), 0);
}

}  // namespace
