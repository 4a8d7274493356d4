// What the reader tells beyond the sector data: each record's flag bytes and
// place in the file, the image's write protection, input it refuses, and
// reads that fail.
#include "reader/d88_reader.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "testkit/d88_image_builder.h"
#include "tests/reader_fixture.h"

namespace {

using d88test::Bytes;
using d88test::ImageBuilder;
using d88test::SectorRecord;
using d88test::pattern;

class ReaderRecords : public ReaderFixture {};

struct Flags {
    std::uint8_t density;
    std::uint8_t deleted;
    std::uint8_t status;
};

TEST_F(ReaderRecords, ListingShowsEachRecordsFlagsAndPlace)
{
    // One record for each flag value a dump can carry, with data of varying
    // lengths so that each record's offset depends on those before it.
    const std::vector<Flags> flags = {
        {0x00, 0x00, 0x00}, {0x40, 0x00, 0x00}, {0x00, 0x10, 0x10}, {0x00, 0x00, 0xA0},
        {0x00, 0x00, 0xB0}, {0x40, 0x10, 0xE0}, {0x00, 0x00, 0xF0},
    };
    ImageBuilder first;
    first.addSector(0, 0, 0, 1, 0, pattern(128, 9));
    ImageBuilder second;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        SectorRecord record;
        record.c = 1;
        record.h = 0;
        record.r = static_cast<std::uint8_t>(i + 1);
        record.n = static_cast<std::uint8_t>(i % 3);
        record.data = pattern(100 + 10 * i, static_cast<unsigned>(i));
        record.density = flags[i].density;
        record.deleted = flags[i].deleted;
        record.status = flags[i].status;
        if (i + 1 == flags.size()) {
            record.dataSize = 7;  // a size field that disagrees with the data
        }
        second.addSector(2, record);
    }
    const Bytes firstBytes = first.build();
    open(d88test::joinImages({firstBytes, second.build()}));
    ASSERT_TRUE(reader.selectImage(1));

    std::vector<D88SectorRecord> listed(flags.size() + 2);
    ASSERT_EQ(reader.listSectorRecords(2, listed.data(), static_cast<int>(listed.size())),
              static_cast<int>(flags.size()));
    std::int64_t at = static_cast<std::int64_t>(firstBytes.size()) + ImageBuilder::headerSize;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        SCOPED_TRACE(i);
        const D88SectorRecord& record = listed[i];
        const int dataSize = i + 1 == flags.size() ? 7 : static_cast<int>(100 + 10 * i);
        EXPECT_EQ(record.c, 1);
        EXPECT_EQ(record.h, 0);
        EXPECT_EQ(record.r, static_cast<int>(i + 1));
        EXPECT_EQ(record.n, static_cast<int>(i % 3));
        EXPECT_EQ(record.sectorCount, static_cast<int>(flags.size()));
        EXPECT_EQ(record.density, flags[i].density);
        EXPECT_EQ(record.deleted, flags[i].deleted);
        EXPECT_EQ(record.status, flags[i].status);
        EXPECT_EQ(record.dataSize, dataSize);
        EXPECT_EQ(record.fileOffset, at);
        at += 16 + dataSize;

        // A read finds the same record.
        std::uint8_t buffer[1024];
        EXPECT_EQ(reader.readSector(2, 1, 0, static_cast<int>(i + 1), static_cast<int>(i % 3), buffer,
                                    sizeof buffer),
                  dataSize);
        const D88SectorRecord* found = reader.lastFoundRecord();
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->status, flags[i].status);
        EXPECT_EQ(found->fileOffset, record.fileOffset);
    }

    // The listing and the id listing are the same walk.
    std::uint8_t ids[64];
    ASSERT_EQ(reader.listSectorIds(2, ids, sizeof ids), 4 * static_cast<int>(flags.size()));
    for (std::size_t i = 0; i < flags.size(); ++i) {
        EXPECT_EQ(ids[4 * i + 2], listed[i].r);
    }
}

TEST_F(ReaderRecords, ListingStopsWhereTheWalkOrTheBufferEnds)
{
    ImageBuilder image;
    image.formatTracks(0, 0, 5, 1);
    image.addSector(1, 0, 1, 1, 1, pattern(256, 1));
    image.addSector(1, 0, 1, 2, 1, pattern(256, 2)).sectorCount = 2;
    image.addSector(1, 0, 1, 3, 1, pattern(256, 3));
    open(image.build());
    ASSERT_TRUE(reader.selectImage(0));

    D88SectorRecord listed[8];
    EXPECT_EQ(reader.listSectorRecords(0, listed, 8), 5);
    EXPECT_EQ(reader.listSectorRecords(0, listed, 3), 3);
    EXPECT_EQ(listed[2].r, 3);
    EXPECT_EQ(reader.listSectorRecords(0, listed, 0), 0);
    // The second record's count of 2 ends the walk after it.
    EXPECT_EQ(reader.listSectorRecords(1, listed, 8), 2);
    EXPECT_EQ(reader.listSectorRecords(5, listed, 8), 0);

    // A read that finds nothing leaves no record behind.
    std::uint8_t buffer[256];
    EXPECT_EQ(reader.readSector(0, 0, 0, 1, 1, buffer, sizeof buffer), 256);
    EXPECT_NE(reader.lastFoundRecord(), nullptr);
    EXPECT_EQ(reader.readSector(0, 0, 0, 9, 1, buffer, sizeof buffer), 0);
    EXPECT_EQ(reader.lastFoundRecord(), nullptr);
    // A found record with no room to copy into is still found.
    EXPECT_EQ(reader.readSector(0, 0, 0, 2, 1, buffer, 0), 0);
    ASSERT_NE(reader.lastFoundRecord(), nullptr);
    EXPECT_EQ(reader.lastFoundRecord()->r, 2);
    ASSERT_TRUE(reader.selectImage(0));
    EXPECT_EQ(reader.lastFoundRecord(), nullptr);
}

TEST_F(ReaderRecords, WriteProtectionIsTheSelectedImagesByte)
{
    const std::vector<std::uint8_t> values = {0x00, 0x10, 0xFF};
    std::vector<ImageBuilder> images;
    for (std::uint8_t value : values) {
        images.push_back(ImageBuilder().writeProtection(value).media(0x20));
    }
    open(d88test::d88Of(images));

    EXPECT_EQ(reader.writeProtection(), -1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_TRUE(reader.selectImage(static_cast<int>(i)));
        EXPECT_EQ(reader.writeProtection(), values[i]);
        EXPECT_EQ(reader.mediaType(), 0x20);
    }
    EXPECT_FALSE(reader.selectImage(3));
    EXPECT_EQ(reader.writeProtection(), -1);
    ASSERT_TRUE(reader.selectImage(1));
    reader.close();
    EXPECT_EQ(reader.writeProtection(), -1);
    EXPECT_EQ(reader.imageCount(), 0);
}

TEST_F(ReaderRecords, InputThatCannotSeekDoesNotOpen)
{
#ifdef _WIN32
    GTEST_SKIP() << "names a pipe and a device by POSIX paths (/dev/fd, /dev/zero)";
#else
    // A whole image waits in the pipe, so only the refusal to read a stream
    // that cannot seek keeps the open from succeeding.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const Bytes bytes = ImageBuilder().build();
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    const std::string pipePath = "/dev/fd/" + std::to_string(fds[0]);
    EXPECT_FALSE(reader.open(pipePath.c_str()));
    EXPECT_EQ(reader.openError(), ESPIPE);
    EXPECT_EQ(reader.imageCount(), 0);
    EXPECT_FALSE(reader.readFailed());
    ::close(fds[0]);

    // A device that seeks opens as before: zeros make images of size 0.
    ASSERT_TRUE(reader.open("/dev/zero"));
    EXPECT_EQ(reader.imageCount(), D88Reader::maxImages);
    EXPECT_FALSE(reader.readFailed());
#endif
}

#ifndef _WIN32
// The descriptor the reader holds for `path`, or -1.
int descriptorOf(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path wanted = std::filesystem::canonical(path, error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError) == wanted && !linkError) {
            return std::stoi(entry.path().filename().string());
        }
    }
    return -1;
}
#endif

TEST_F(ReaderRecords, AFailedReadIsRememberedUntilTheNextOpen)
{
#ifdef _WIN32
    GTEST_SKIP() << "puts a descriptor under the reader's stream by POSIX calls";
#else
    ImageBuilder image;
    image.formatTracks(0, 1, 5, 1);
    const Bytes bytes = image.build();
    // Cut inside the last record's data: the end of the file is no failure.
    open(Bytes(bytes.begin(), bytes.end() - 100));
    ASSERT_TRUE(reader.selectImage(0));
    std::uint8_t buffer[256];
    EXPECT_EQ(reader.readSector(1, 0, 1, 5, 1, buffer, sizeof buffer), 156);
    EXPECT_EQ(reader.readSector(1, 0, 1, 9, 1, buffer, sizeof buffer), 0);
    EXPECT_FALSE(reader.readFailed());

    // Track 2 lies past what the reader has read so far, so its walk must
    // read the file.
    image.addSector(2, 1, 0, 1, 1, Bytes(D88Reader::windowSize - 1, 0));
    image.addSector(2, 1, 0, 2, 1, pattern(256, 4));
    open(image.build());
    ASSERT_TRUE(reader.selectImage(0));
    EXPECT_EQ(reader.readSector(0, 0, 0, 1, 1, buffer, sizeof buffer), 256);

    // A write-only descriptor under the reader's stream: every read fails
    // as an I/O error would, while seeks still succeed.
    const int fd = descriptorOf(diskPath);
    if (fd < 0) {
        GTEST_SKIP() << "cannot find the reader's descriptor in /proc/self/fd";
    }
    const int writeOnly = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(writeOnly, 0);
    ASSERT_EQ(::dup2(writeOnly, fd), fd);
    ::close(writeOnly);

    EXPECT_EQ(reader.readSector(2, 1, 0, 2, 1, buffer, sizeof buffer), 0);
    EXPECT_TRUE(reader.readFailed());
    EXPECT_EQ(reader.readError(), EBADF);
    // Later calls keep their results and the failure stays told, with the
    // reason of the first one, whatever errno holds since.
    errno = 0;
    EXPECT_EQ(reader.listSectorIds(0, buffer, sizeof buffer), 0);
    EXPECT_TRUE(reader.selectImage(0));
    EXPECT_TRUE(reader.readFailed());
    EXPECT_EQ(reader.readError(), EBADF);

    open(bytes);
    EXPECT_FALSE(reader.readFailed());
    EXPECT_EQ(reader.readError(), 0);
    reader.close();
    EXPECT_FALSE(reader.readFailed());
#endif
}

}  // namespace
