// Names beyond ASCII, as PC-88 collections name their dumps: a D88 file and
// the folders around it with Japanese names reach both built tools whole,
// given on the command line and as the folder they run in. On Windows this
// holds whatever the system's code page (the tests under Wine run with a
// Western one), on POSIX the names are bytes and pass as they are.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testkit/d88_image_builder.h"
#include "testkit/kestrel_disks.h"
#include "tests/expected_output.h"
#include "tests/process_runner.h"

using namespace d88test;

namespace {

namespace fs = std::filesystem;

// "ディスク", "音楽のセット.d88", "出力"; a character beyond the 16-bit range,
// U+1F3B5 (a musical note), too.
const fs::path diskFolderName = fs::path(u8"\u30c7\u30a3\u30b9\u30af");
const fs::path diskFileName = fs::path(u8"\u97f3\u697d\u306e\u30bb\u30c3\u30c8 \U0001F3B5.d88");
const fs::path outputFolderName = fs::path(u8"\u51fa\u529b");

void writeBytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << utf8Name(path);
}

Bytes readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct JapaneseFolders {
    ScratchDir root;
    fs::path disk = root.path() / diskFolderName / diskFileName;
    fs::path output = root.path() / outputFolderName;

    JapaneseFolders()
    {
        fs::create_directory(root.path() / diskFolderName);
        fs::create_directory(output);
    }
};

}  // namespace

TEST(FileNamesEndToEnd, JapaneseNamesReachBothTools)
{
    JapaneseFolders folders;
    writeBytes(folders.disk, d88Of({masterDisk(sampleProg(), sampleMasterFiles()), dataDisk(sampleDataFiles())}));
    const std::string disk = utf8Name(folders.disk);

    const ProcessResult extracted = runProcess(KESTREL_EXTRACT_PATH, {disk}, folders.output);
    EXPECT_EQ(extracted.status, 0);
    EXPECT_EQ(extracted.err, "");
    EXPECT_EQ(extracted.out.substr(0, masterMessage.size()), masterMessage);
    Bytes prog = sampleProg();
    prog.resize(progSize, 0);
    EXPECT_EQ(readBytes(folders.output / "PROG"), prog);
    EXPECT_EQ(std::distance(fs::directory_iterator(folders.output), fs::directory_iterator()), 44);

    const ProcessResult inspected = runProcess(KESTREL_INSPECT_PATH, {disk}, folders.output);
    EXPECT_EQ(inspected.status, 0) << inspected.err;
    // The report's first line names the file, as the locale lets it.
    EXPECT_EQ(inspected.out.substr(0, 6), "file: ");
    EXPECT_NE(inspected.out.find("\nimages: 2\n"), std::string::npos);
    EXPECT_EQ(inspected.err, "");
}

// An output folder with a Japanese name, given with -C and made with its
// parents, takes the files; with several D88 files, each one's folder is
// named after it, Japanese name and all.
TEST(FileNamesEndToEnd, JapaneseOutputFolderIsMadeAndFilled)
{
    JapaneseFolders folders;
    writeBytes(folders.disk, d88Of({dataDisk(sampleDataFiles())}));
    const fs::path other = folders.root.path() / diskFolderName / fs::path(u8"\u30e6\u30fc\u30b6.d88");
    writeBytes(other, d88Of({dataDisk(sampleDataFiles())}));
    // "出力/新しい": a folder and its parent, both to be made.
    const fs::path made = folders.output / fs::path(u8"\u65b0\u3057\u3044");

    const ProcessResult one = runProcess(KESTREL_EXTRACT_PATH, {"-C", utf8Name(made), utf8Name(folders.disk)},
                                         folders.root.path());
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(made), fs::directory_iterator()), 22);

    const ProcessResult several = runProcess(
        KESTREL_EXTRACT_PATH, {"-C", utf8Name(made), utf8Name(folders.disk), utf8Name(other)}, folders.root.path());
    EXPECT_EQ(several.status, 0) << several.err;
    for (const fs::path& disk : {folders.disk, other}) {
        const fs::path folder = made / disk.stem();
        SCOPED_TRACE(utf8Name(folder));
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_NE(several.out.find(utf8Name(disk)), std::string::npos) << several.out;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(made / other.stem()), fs::directory_iterator()), 22);
}

// A name that leads nowhere is printed as it was given: the message holds
// the very bytes, not the system code page's question marks.
TEST(FileNamesEndToEnd, JapaneseNameThatCannotBeOpenedIsPrintedWhole)
{
    JapaneseFolders folders;
    const std::string missing = utf8Name(folders.disk);

    const ProcessResult extracted = runProcess(KESTREL_EXTRACT_PATH, {missing}, folders.output);
    EXPECT_EQ(extracted.status, 1);
    EXPECT_EQ(extracted.err, cannotOpen);

    const ProcessResult inspected = runProcess(KESTREL_INSPECT_PATH, {missing}, folders.output);
    EXPECT_EQ(inspected.status, 1);
    EXPECT_EQ(inspected.err, "kestrel-inspect: cannot read " + missing + ": " + std::strerror(ENOENT) + "\n");
    EXPECT_EQ(inspected.out, "");
}

// kestrel-store takes a D88 file, a folder of songs and -o all with names
// beyond ASCII, and prints them whole: the song stored is the one
// kestrel-extract then cuts from the file written.
TEST(FileNamesEndToEnd, JapaneseNamesReachKestrelStore)
{
    JapaneseFolders folders;
    writeBytes(folders.disk, d88Of({dataDisk(sampleDataFiles())}));
    // "曲 🎵" and "新しい 🎵.d88".
    const fs::path songs = folders.root.path() / fs::path(u8"\u66f2 \U0001F3B5");
    fs::create_directory(songs);
    const Bytes song(300, 0x5A);
    writeBytes(songs / "MUS01P", song);
    const fs::path written = folders.output / fs::path(u8"\u65b0\u3057\u3044 \U0001F3B5.d88");

    const ProcessResult stored = runProcess(
        KESTREL_STORE_PATH, {"-o", utf8Name(written), utf8Name(folders.disk), utf8Name(songs)}, folders.root.path());
    EXPECT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(stored.err, "");
    EXPECT_NE(stored.out.find(" of " + utf8Name(folders.disk) + "\n"), std::string::npos) << stored.out;
    EXPECT_NE(stored.out.find(utf8Name(songs) + "/MUS02P)"), std::string::npos) << stored.out;
    EXPECT_NE(stored.out.find("wrote " + utf8Name(written) + "\n"), std::string::npos) << stored.out;
    ASSERT_TRUE(fs::is_regular_file(written));

    const ProcessResult extracted = runProcess(KESTREL_EXTRACT_PATH, {utf8Name(written)}, folders.output);
    EXPECT_EQ(extracted.status, 0) << extracted.err;
    Bytes mus01p = readBytes(folders.output / "MUS01P");
    ASSERT_GE(mus01p.size(), song.size());
    mus01p.resize(song.size());
    EXPECT_EQ(mus01p, song);
}
