// The platform module's file-system calls on the system the tests run on:
// a file replaced in one step, and which file a name leads to. Each test
// works in a scratch folder of its own as the current directory, as the
// tools write into theirs.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "testkit/d88_image_builder.h"
#include "tests/expected_output.h"
#include "tests/process_runner.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::pattern;
using d88test::readFileBytes;
using d88test::writeFileBytes;

class FileSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_ = fs::current_path();
        fs::current_path(folder.path());
    }
    void TearDown() override { fs::current_path(start_); }

    static int replace(const char* name, const Bytes& bytes)
    {
        return platform::replaceFile(name, bytes.data(), bytes.size());
    }

    d88test::ScratchDir folder;

private:
    fs::path start_;
};

TEST_F(FileSystem, ReplaceFileWritesTheWholeFileUnderItsNameAndNothingElse)
{
    const Bytes large = pattern(20000, 1);
    const Bytes small = pattern(300, 2);
    writeFileBytes("OLD", Bytes(5000, 0xAA));

    EXPECT_EQ(replace("NEW", large), 0);
    EXPECT_EQ(replace("OLD", small), 0);
    EXPECT_EQ(replace("EMPTY", {}), 0);

    EXPECT_EQ(readFileBytes("NEW"), large);
    EXPECT_EQ(readFileBytes("OLD"), small);
    EXPECT_EQ(readFileBytes("EMPTY"), Bytes{});
    // No temporary file is left beside them.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"EMPTY", "NEW", "OLD"}));
}

TEST_F(FileSystem, FolderAtTheNameStaysAndTheSystemsReasonIsGiven)
{
    fs::create_directory("OUT");
    writeFileBytes("OUT/inside", Bytes(10, 1));

    EXPECT_EQ(replace("OUT", pattern(100, 3)), d88test::folderAsFileError);

    EXPECT_TRUE(fs::is_directory("OUT"));
    EXPECT_EQ(readFileBytes("OUT/inside"), Bytes(10, 1));
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"OUT"}));
}

TEST_F(FileSystem, NamesFileKnowsTheInputByWhateverNameLeadsToIt)
{
    writeFileBytes("disk.d88", pattern(100, 4));
    writeFileBytes("copy.d88", pattern(100, 4));
    fs::create_hard_link("disk.d88", "linked.d88");
    const platform::FileSnapshot input = platform::snapshotFile("disk.d88");
    ASSERT_TRUE(input.known);
    EXPECT_EQ(input.size, 100);

    EXPECT_TRUE(platform::namesFile("disk.d88", input));
    EXPECT_TRUE(platform::namesFile("linked.d88", input));
    EXPECT_TRUE(platform::namesFile((fs::current_path() / "disk.d88").string().c_str(), input));
    // The same bytes in another file are another file.
    EXPECT_FALSE(platform::namesFile("copy.d88", input));
    EXPECT_FALSE(platform::namesFile("missing.d88", input));
    EXPECT_FALSE(platform::snapshotFile("missing.d88").known);
    // Nothing is the input when the input could not be looked up.
    EXPECT_FALSE(platform::namesFile("disk.d88", platform::FileSnapshot{}));
}

TEST_F(FileSystem, SnapshotChangesWhenTheFileGrowsOrIsReplaced)
{
    writeFileBytes("disk.d88", pattern(100, 5));
    const platform::FileSnapshot first = platform::snapshotFile("disk.d88");
    EXPECT_EQ(platform::snapshotFile("disk.d88"), first);

    {
        std::ofstream out("disk.d88", std::ios::binary | std::ios::app);
        out.put('x');
    }
    const platform::FileSnapshot grown = platform::snapshotFile("disk.d88");
    EXPECT_EQ(grown.size, 101);
    EXPECT_EQ(grown.identity, first.identity);
    EXPECT_NE(grown, first);

    ASSERT_EQ(replace("disk.d88", pattern(101, 5)), 0);
    const platform::FileSnapshot replaced = platform::snapshotFile("disk.d88");
    EXPECT_TRUE(replaced.known);
    EXPECT_NE(replaced.identity, grown.identity);
    EXPECT_FALSE(platform::namesFile("disk.d88", grown));
}

#ifdef _WIN32

// Windows refuses to replace a file while a handle to it is open without
// delete sharing, as a scanner or another program may hold one for a
// moment: the replacement waits for it, and when the name stays busy the
// file is left whole and no temporary file stays beside it.
TEST_F(FileSystem, BusyNameIsWaitedForOrLeftWhole)
{
    const auto holdOpen = [](const char* name) {
        return CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    writeFileBytes("BRIEF", Bytes(10, 1));
    const HANDLE brief = holdOpen("BRIEF");
    ASSERT_NE(brief, INVALID_HANDLE_VALUE);
    std::thread release([brief] {
        Sleep(100);
        CloseHandle(brief);
    });
    EXPECT_EQ(replace("BRIEF", pattern(100, 8)), 0);
    release.join();
    EXPECT_EQ(readFileBytes("BRIEF"), pattern(100, 8));

    writeFileBytes("HELD", Bytes(10, 2));
    const HANDLE held = holdOpen("HELD");
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(replace("HELD", pattern(100, 9)), EACCES);
    CloseHandle(held);
    EXPECT_EQ(readFileBytes("HELD"), Bytes(10, 2));
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"BRIEF", "HELD"}));
}

// A replaced file keeps its read-only and hidden flags, as a POSIX file
// keeps its mode; the flags are the file's, so a file without them gets
// none (the temporary's dot name, hidden to Wine, included). A move that
// fails leaves the file and its flags as they were.
TEST_F(FileSystem, ReplacedFileKeepsItsReadOnlyAndHiddenFlags)
{
    const auto write = [](const fs::path& path, const Bytes& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    };
    const auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    constexpr DWORD carried = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    const auto flagsOf = [](const wchar_t* name) { return GetFileAttributesW(name) & carried; };
    const struct {
        const wchar_t* name;
        DWORD flags;
    } cases[] = {
        {L"READONLY", FILE_ATTRIBUTE_READONLY},
        {L"HIDDEN", FILE_ATTRIBUTE_HIDDEN},
        {L"BOTH", carried},
        {L"PLAIN", 0},
        // "音楽": a name beyond the system's code page.
        {L"\u97f3\u697d", FILE_ATTRIBUTE_READONLY},
    };
    for (const auto& c : cases) {
        const std::string name = d88test::utf8Name(c.name);
        SCOPED_TRACE(name);
        write(c.name, Bytes(10, 1));
        ASSERT_TRUE(SetFileAttributesW(c.name, c.flags != 0 ? c.flags : FILE_ATTRIBUTE_NORMAL));
        ASSERT_EQ(flagsOf(c.name), c.flags);

        EXPECT_EQ(replace(name.c_str(), pattern(100, 10)), 0);
        EXPECT_EQ(flagsOf(c.name), c.flags);
        EXPECT_EQ(read(c.name), pattern(100, 10));
    }
    EXPECT_EQ(folder.entries().size(), std::size(cases));

    // Held open without delete sharing, the read-only file cannot be
    // replaced: it stays whole, read-only, with nothing beside it.
    const HANDLE held = CreateFileW(L"READONLY", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_NE(replace("READONLY", pattern(100, 11)), 0);
    CloseHandle(held);
    EXPECT_EQ(flagsOf(L"READONLY"), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(read(L"READONLY"), pattern(100, 10));
    EXPECT_EQ(folder.entries().size(), std::size(cases));

    for (const auto& c : cases) {
        (void)SetFileAttributesW(c.name, FILE_ATTRIBUTE_NORMAL);
    }
}

// The access control list of a file in the system's text form, "" when it
// cannot be read.
std::string accessOf(const char* name)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(name, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                              &descriptor)
        != ERROR_SUCCESS) {
        return "";
    }
    char* text = nullptr;
    std::string access;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &text, nullptr)) {
        access = text;
        LocalFree(text);
    }
    LocalFree(descriptor);
    return access;
}

// Gives a file an access control list of its own, inheriting nothing.
bool makeOwnAccess(const char* name, const char* access)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(access, SDDL_REVISION_1, &descriptor, nullptr)) {
        return false;
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    const bool made = GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted)
                      && SetNamedSecurityInfoA(const_cast<char*>(name), SE_FILE_OBJECT,
                                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                               nullptr, list, nullptr)
                             == ERROR_SUCCESS;
    LocalFree(descriptor);
    return made;
}

// On Windows a file's access control list plays the part of POSIX's
// permission bits: a file its owner made private stays private when it is
// replaced.
TEST_F(FileSystem, ReplacedPrivateFileKeepsItsAccessControlList)
{
    const char* const ownerOnly = "D:P(A;;FA;;;OW)";
    writeFileBytes("PRIVATE", Bytes(10, 1));
    if (!makeOwnAccess("PRIVATE", ownerOnly) || accessOf("PRIVATE") != ownerOnly) {
        GTEST_SKIP() << "this file system keeps no access control list of a file's own";
    }
    writeFileBytes("PLAIN", Bytes(10, 1));
    const std::string plain = accessOf("PLAIN");

    EXPECT_EQ(replace("PRIVATE", pattern(100, 6)), 0);
    EXPECT_EQ(replace("PLAIN", pattern(100, 7)), 0);

    EXPECT_EQ(accessOf("PRIVATE"), ownerOnly);
    EXPECT_EQ(accessOf("PLAIN"), plain);
    EXPECT_EQ(readFileBytes("PRIVATE"), pattern(100, 6));
}

#endif

}  // namespace

TEST_F(FileSystem, WriteIntoAFolderKeepingWhatHasTheName)
{
    fs::create_directories("out/sub");
    writeFileBytes("out/sub/TAKEN", Bytes(7, 0xAA));
    fs::create_directory("out/sub/FOLDER");
    const Bytes bytes = pattern(3000, 4);
    struct Case {
        const char* path;
        bool kept;
    };
    for (const Case& c : {Case{"out/sub/TAKEN", true}, Case{"out/sub/FOLDER", true}, Case{"out/sub/NEW", false}}) {
        SCOPED_TRACE(c.path);
        const platform::FileWriteResult result =
            platform::writeFileAs(c.path, bytes.data(), bytes.size(), platform::ExistingName::keep);
        EXPECT_EQ(result.reason, 0);
        EXPECT_EQ(result.kept, c.kept);
        EXPECT_FALSE(result.folderRefused);
        EXPECT_TRUE(platform::nameTaken(c.path));
    }
    EXPECT_EQ(readFileBytes("out/sub/TAKEN"), Bytes(7, 0xAA));
    EXPECT_TRUE(fs::is_directory("out/sub/FOLDER"));
    EXPECT_EQ(readFileBytes("out/sub/NEW"), bytes);
    EXPECT_FALSE(platform::nameTaken("out/sub/NONE"));
    // The temporary files went with their runs; replacing works in a folder too.
    EXPECT_EQ(replace("out/sub/TAKEN", bytes), 0);
    EXPECT_EQ(readFileBytes("out/sub/TAKEN"), bytes);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("out/sub")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"FOLDER", "NEW", "TAKEN"}));
}

TEST_F(FileSystem, FolderThatCannotTakeATemporaryFileSaysSo)
{
    const Bytes bytes = pattern(10, 5);
    const platform::FileWriteResult result =
        platform::writeFileAs("no-such-folder/NAME", bytes.data(), bytes.size(), platform::ExistingName::replace);
    EXPECT_EQ(result.reason, ENOENT);
    EXPECT_TRUE(result.folderRefused);
}

TEST_F(FileSystem, MakeFoldersAsMkdirP)
{
    writeFileBytes("file", Bytes(3, 1));
    EXPECT_EQ(platform::makeFolders("a/b/c"), 0);
    EXPECT_TRUE(fs::is_directory("a/b/c"));
    EXPECT_EQ(platform::makeFolders("a/b/c"), 0);
    EXPECT_EQ(platform::makeFolders("a/b/"), 0);
    EXPECT_EQ(platform::makeFolders("a//d"), 0);
    EXPECT_TRUE(fs::is_directory("a/d"));
    EXPECT_EQ(platform::makeFolders((fs::current_path() / "abs" / "x").string().c_str()), 0);
    EXPECT_TRUE(fs::is_directory("abs/x"));
    EXPECT_EQ(platform::makeFolders("file"), ENOTDIR);
    EXPECT_NE(platform::makeFolders("file/under"), 0);
    EXPECT_EQ(readFileBytes("file"), Bytes(3, 1));
}
