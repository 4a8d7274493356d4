// The tool under faults from outside: a folder it may not write into and
// files cut off part-way. Each ends with its documented message and status,
// and nothing already written is lost.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/d88_image_builder.h"
#include "tests/expected_output.h"
#include "testkit/kestrel_disks.h"
#include "tests/process_runner.h"

using namespace d88test;

namespace {

constexpr std::size_t headerSize = ImageBuilder::headerSize;

std::vector<std::string> masterFileNames()
{
    std::vector<std::string> names{"PROG"};
    for (const std::string& name : musNames(12, 10, 'P')) {
        names.push_back(name);
    }
    for (const std::string& name : musNames(12, 11, 'F')) {
        names.push_back(name);
    }
    return names;
}

void expectMasterFiles(const ScratchDir& dir)
{
    const MusFiles files = sampleMasterFiles();
    EXPECT_EQ(readFileBytes((dir.path() / "PROG").string()), sampleProg());
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(readFileBytes((dir.path() / musName(12 + k, 'P')).string()), files.pForm[k]) << k;
    }
    for (int k = 0; k < 11; ++k) {
        EXPECT_EQ(readFileBytes((dir.path() / musName(12 + k, 'F')).string()), files.fForm[k]) << k;
    }
}

std::string writeDisk(const ScratchDir& dir, const Bytes& bytes)
{
    const std::string path = (dir.path() / "disk.d88").string();
    writeFileBytes(path, bytes);
    return path;
}

}  // namespace

// Every file fails, each is reported, and the run still visits every disk.
TEST(ExtractFaults, OutputFolderThatCannotBeWritten)
{
#ifdef _WIN32
    GTEST_SKIP() << "runs the tool as another user, by POSIX permissions";
#endif
    namespace fs = std::filesystem;
    ScratchDir work;
    ScratchDir disks;
    const std::string disk = writeDisk(disks, joinImages({masterDisk(sampleProg(), sampleMasterFiles()).build(),
                                                         dataDisk(sampleDataFiles()).build()}));
    // The tool runs as another user where the tests run as root: it may
    // read the disk but not write into its folder.
    fs::permissions(disks.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                      | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(disk, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(work.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                                     | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

    // A copy of the tool beside the disk, where that user can run it
    // wherever the build tree lies.
    const fs::path tool = disks.path() / "kestrel-extract";
    fs::copy_file(KESTREL_EXTRACT_PATH, tool);
    RunOptions asAnotherUser;
    asAnotherUser.unprivileged = true;
    const ProcessResult result = runProcess(tool.string(), {disk}, work.path(), asAnotherUser);

    const std::vector<std::string> masterNames = masterFileNames();
    std::vector<std::string> dataNames = musNames(1, 11, 'P');
    for (const std::string& file : musNames(1, 11, 'F')) {
        dataNames.push_back(file);
    }
    std::string errors;
    for (const std::string& file : masterNames) {
        errors += "kestrel-extract: cannot write " + file + ": " + std::strerror(EACCES) + "\n";
    }
    for (const std::string& file : dataNames) {
        errors += "kestrel-extract: cannot write " + file + ": " + std::strerror(EACCES) + "\n";
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, masterMessage + cutting(masterNames) + dataMessage
                              + cutting(dataNames));
    EXPECT_EQ(result.err, errors);
    EXPECT_TRUE(work.entries().empty());
}

// A master disk, then a data disk cut off part-way through. The master's
// files are always whole; what becomes of the data disk depends on where
// the file ends.
TEST(ExtractFaults, FileCutOffPartWay)
{
    const Bytes master = masterDisk(sampleProg(), sampleMasterFiles()).build();
    const Bytes data = dataDisk(sampleDataFiles()).build();
    const MusFiles dataFiles = sampleDataFiles();

    const std::string masterOutput = masterMessage + cutting(masterFileNames());
    const std::vector<std::string> pNames = musNames(1, 11, 'P');
    const std::string dataOutput = dataMessage + cutting(pNames);

    // The data disk's P region starts at track 62 R1; its F region (track 63
    // R3 on) then lies past the end of the file, so the run stops there.
    const std::size_t pRegion = recordOffset(dataPStart);
    const std::size_t thirdSector = recordOffset({62, 31, 0, 3, 3});
    struct Case {
        const char* where;
        std::size_t dataBytesKept;
        std::size_t regionBytesRead;  // of the P region; 0: no P files
        std::string output;
        int status;
    };
    const Case cases[] = {
        {"in the data disk's image header", headerSize / 2, 0, masterOutput, 0},
        // R1 and R2 read; R3's header is not whole.
        {"in a sector header", thirdSector + 8, 2 * 1024, masterOutput + dataOutput, 1},
        // R3's header and 100 of its data bytes are there: those stay.
        {"in sector data", thirdSector + 16 + 100, 2 * 1024 + 100, masterOutput + dataOutput, 1},
    };
    ASSERT_LT(pRegion, thirdSector);

    for (const Case& test : cases) {
        SCOPED_TRACE(test.where);
        ScratchDir work;
        ScratchDir disks;
        const Bytes cutData(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(test.dataBytesKept));
        const ProcessResult result = runProcess(KESTREL_EXTRACT_PATH, {writeDisk(disks, joinImages({master, cutData}))}, work.path());
        EXPECT_EQ(result.status, test.status);
        EXPECT_EQ(result.out, test.output);
        EXPECT_EQ(result.err, "");
        expectMasterFiles(work);

        const std::size_t expectedFiles = 22 + (test.regionBytesRead > 0 ? 11 : 0);
        EXPECT_EQ(work.entries().size(), expectedFiles);
        if (test.regionBytesRead == 0) {
            continue;
        }
        // Each P file holds the bytes laid on the disk as far as the region
        // was read, and zeros after.
        std::size_t offset = 4 * 11;
        for (int k = 0; k < 11; ++k) {
            Bytes expected = dataFiles.pForm[k];
            for (std::size_t i = 0; i < expected.size(); ++i) {
                if (offset + i >= test.regionBytesRead) {
                    expected[i] = 0;
                }
            }
            EXPECT_EQ(readFileBytes((work.path() / pNames[k]).string()), expected) << pNames[k];
            offset += dataFiles.pForm[k].size();
        }
    }
}
