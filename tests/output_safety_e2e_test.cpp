// The built tools where a careful user would try to break them: odd entries
// at the output names, a full disk, a file-size limit, the input among the
// outputs, a standard output that cannot be written, a D88 file that fails
// or changes while it is read, a pipe as input and two runs in one folder.
// No file may be lost or half written, nothing written through a link, and
// no failure may end with status 0.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testkit/d88_image_builder.h"
#include "testkit/kestrel_disks.h"
#include "tests/expected_output.h"
#include "tests/process_runner.h"

using namespace d88test;

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, Bytes>;

Bytes wholeSet()
{
    return d88Of({masterDisk(sampleProg(), sampleMasterFiles()), dataDisk(sampleDataFiles())});
}

// Every regular file in the folder, by name.
Files filesIn(const fs::path& folder)
{
    Files files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (fs::is_regular_file(fs::symlink_status(entry.path()))) {
            files[entry.path().filename().string()] = readFileBytes(entry.path().string());
        }
    }
    return files;
}

std::vector<std::string> namesOf(const Files& files)
{
    std::vector<std::string> names;
    for (const auto& entry : files) {
        names.push_back(entry.first);
    }
    return names;
}

// What a run on `d88` prints and writes in an empty folder, where nothing
// can go wrong: the measure for the runs below.
struct Reference {
    ProcessResult result;
    Files files;
};

Reference referenceRun(const std::string& d88Path)
{
    ScratchDir work;
    ProcessResult result = runProcess(KESTREL_EXTRACT_PATH, {d88Path}, work.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    return Reference{result, filesIn(work.path())};
}

// The standard output lines of the reference run, in order.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start + 1));
        start = end + 1;
    }
    return lines;
}

std::string cannotWrite(const std::string& name, int error)
{
    return "kestrel-extract: cannot write " + name + ": " + std::strerror(error) + "\n";
}

// Runs `program ARGS...` through the shell with `redirection` applied to it.
ProcessResult runRedirected(const std::string& program, const std::vector<std::string>& args,
                            const std::string& redirection, const fs::path& workDir)
{
    std::vector<std::string> shellArgs{"-c", "exec \"$0\" \"$@\" " + redirection, program};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    return runProcess("/bin/sh", shellArgs, workDir);
}

// Standard output closed before the tool starts: `>&-`.
RunOptions withoutStandardOutput()
{
    RunOptions options;
    options.closedStandardOutput = true;
    return options;
}

// The read-fault shim is preloaded, which only POSIX systems do.
#ifndef _WIN32
// The sanitizers' runtime would refuse to start behind a preloaded library.
RunOptions withReadFault(long long offset, const std::string& shrinkPath = "")
{
    RunOptions options;
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.environment = {
        std::string("LD_PRELOAD=") + READ_FAULT_SHIM_PATH,
        "KESTREL_TEST_FAULT_AT=" + std::to_string(offset),
        std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "verify_asan_link_order=0",
    };
    if (!shrinkPath.empty()) {
        options.environment.push_back("KESTREL_TEST_SHRINK_PATH=" + shrinkPath);
    }
    return options;
}

// Each of `runs` runs holds its first write to a file, with that file's
// temporary made, until all of them have got that far; `marks` is an empty
// folder for them to tell one another.
RunOptions withFirstWriteHeld(const fs::path& marks, int runs)
{
    RunOptions options = withReadFault(-1);
    options.environment.push_back("KESTREL_TEST_HOLD_MARKS=" + marks.string());
    options.environment.push_back("KESTREL_TEST_HOLD_FOR=" + std::to_string(runs));
    return options;
}

// A byte in the data disk's P region, the first read of the data plan.
std::size_t dataPRegionByte()
{
    const std::size_t masterSize = masterDisk(sampleProg(), sampleMasterFiles()).build().size();
    return masterSize + recordOffset(dataPStart) + 16 + 100;
}
#endif

}  // namespace

// ---------------------------------------------------------------------------
// What stands at an output name

TEST(OutputSafety, EntryAtAnOutputNameIsReplacedNeverFollowedOrOpened)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links and FIFOs at the output name, made by POSIX calls";
#else
    const D88File d88(wholeSet());
    const Reference reference = referenceRun(d88.path());
    const std::string name = "MUS01P";
    const Bytes precious = repeated(0x5A, 3000);

    enum class Entry { linkToAFile, danglingLink, fifo, linkToFullDevice };
    const struct {
        const char* what;
        Entry entry;
    } cases[] = {
        {"a link to another user's file", Entry::linkToAFile},
        {"a dangling link", Entry::danglingLink},
        {"a FIFO", Entry::fifo},
        {"a link to /dev/full", Entry::linkToFullDevice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir work;
        ScratchDir elsewhere;
        const fs::path target = elsewhere.path() / "kept";
        const fs::path atName = work.path() / name;
        switch (c.entry) {
        case Entry::linkToAFile:
            writeFileBytes(target.string(), precious);
            fs::create_symlink(target, atName);
            break;
        case Entry::danglingLink:
            fs::create_symlink(target, atName);
            break;
        case Entry::fifo:
            ASSERT_EQ(mkfifo(atName.c_str(), 0644), 0);
            break;
        case Entry::linkToFullDevice:
            fs::create_symlink("/dev/full", atName);
            break;
        }
        const ProcessResult result = runProcess(KESTREL_EXTRACT_PATH, {d88.path()}, work.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, reference.result.out);
        EXPECT_EQ(result.err, "");
        // Only regular files, exactly the run's, and no temporary file left.
        EXPECT_EQ(work.entries(), namesOf(reference.files));
        EXPECT_EQ(filesIn(work.path()), reference.files);
        if (c.entry == Entry::linkToAFile) {
            EXPECT_EQ(readFileBytes(target.string()), precious);
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
        }
    }
#endif
}

// A new file gets the mode a plain create gives it under the umask; a
// regular file replaced keeps its permission bits, so that a private file
// stays private. A link's target lends nothing.
TEST(OutputSafety, OutputFileModes)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX file modes and the umask";
#else
    const D88File d88(d88Of({dataDisk(sampleDataFiles())}));
    enum class Before { nothing, fileOfMode, linkToFileOfMode };
    const struct {
        const char* what;
        Before before;
        fs::perms mode;  // of the file before, or of the link's target
        unsigned expected;
    } cases[] = {
        {"no file before", Before::nothing, fs::perms::none, 0640},
        {"a private file", Before::fileOfMode, fs::perms::owner_read | fs::perms::owner_write, 0600},
        {"a read-only file", Before::fileOfMode, fs::perms::owner_read | fs::perms::group_read, 0440},
        {"a link to a private file", Before::linkToFileOfMode, fs::perms::owner_read | fs::perms::owner_write, 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir work;
        ScratchDir elsewhere;
        const fs::path atName = work.path() / "MUS01P";
        const fs::path target = elsewhere.path() / "kept";
        if (c.before != Before::nothing) {
            const fs::path file = c.before == Before::fileOfMode ? atName : target;
            writeFileBytes(file.string(), repeated(0x5A, 100));
            fs::permissions(file, c.mode);
            if (c.before == Before::linkToFileOfMode) {
                fs::create_symlink(target, atName);
            }
        }
        const ProcessResult result = runProcess(
            "/bin/sh", {"-c", "umask 027 && exec \"$0\" \"$1\"", KESTREL_EXTRACT_PATH, d88.path()}, work.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        struct stat status {};
        ASSERT_EQ(lstat(atName.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, c.expected);
        if (c.before == Before::linkToFileOfMode) {
            EXPECT_EQ(fs::status(target).permissions(), c.mode);
        }
    }
#endif
}

// On Windows the read-only and hidden flags play the part of the mode: a
// PROG marked read-only (attrib +r) is replaced, and stays read-only.
TEST(OutputSafety, ReadOnlyAndHiddenFileIsReplacedAndKeepsItsFlags)
{
#ifndef _WIN32
    GTEST_SKIP() << "Windows' file attributes; POSIX keeps the mode (OutputFileModes)";
#else
    const D88File d88(d88Of({masterDisk(sampleProg(), sampleMasterFiles())}));
    ScratchDir work;
    const fs::path prog = work.path() / "PROG";
    const fs::path mus = work.path() / "MUS12P";
    writeFileBytes(prog.string(), repeated(0x5A, 100));
    writeFileBytes(mus.string(), repeated(0x5A, 100));
    ASSERT_TRUE(SetFileAttributesW(prog.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesW(mus.c_str(), FILE_ATTRIBUTE_HIDDEN));

    const ProcessResult result = runProcess(KESTREL_EXTRACT_PATH, {d88.path()}, work.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFileBytes(prog.string()).size(), progSize);
    EXPECT_NE(readFileBytes(mus.string()), repeated(0x5A, 100));
    EXPECT_EQ(GetFileAttributesW(prog.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(mus.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    (void)SetFileAttributesW(prog.c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
}

// ---------------------------------------------------------------------------
// Writes that fail part-way leave the name as it was

TEST(OutputSafety, FullDiskLeavesTheEarlierFileWhole)
{
#ifdef _WIN32
    GTEST_SKIP() << "mounts a small tmpfs";
#else
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    const D88File d88(wholeSet());
    const Reference reference = referenceRun(d88.path());
    ScratchDir work;
    if (mount("tmpfs", work.path().c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    struct Unmount {
        const fs::path& path;
        ~Unmount() { (void)umount(path.c_str()); }
    } unmount{work.path()};

    const Bytes earlier = repeated(0xA5, 3000);
    writeFileBytes((work.path() / "MUS01P").string(), earlier);
    {
        // Fill what is left.
        std::ofstream filler(work.path() / "filler", std::ios::binary);
        const std::vector<char> block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }
    const ProcessResult result = runProcess(KESTREL_EXTRACT_PATH, {d88.path()}, work.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, reference.result.out);
    std::string errors;
    for (const std::string& line : linesOf(reference.result.out)) {
        if (line.rfind("cutting ... ", 0) == 0) {
            errors += cannotWrite(line.substr(12, line.size() - 13), ENOSPC);
        }
    }
    EXPECT_EQ(result.err, errors);
    EXPECT_EQ(readFileBytes((work.path() / "MUS01P").string()), earlier);
    EXPECT_EQ(work.entries(), (std::vector<std::string>{"MUS01P", "filler"}));
#endif
}

TEST(OutputSafety, FileSizeLimitFailsTheLargerFilesOnly)
{
#ifdef _WIN32
    GTEST_SKIP() << "a file-size limit (RLIMIT_FSIZE) is POSIX's";
#endif
    const D88File d88(wholeSet());
    const Reference reference = referenceRun(d88.path());
    constexpr std::size_t limit = 4096;
    ScratchDir work;
    const Bytes earlier = repeated(0xA5, 3000);
    writeFileBytes((work.path() / "PROG").string(), earlier);

    RunOptions limited;
    limited.fileSizeLimit = limit;
    const ProcessResult result = runProcess(KESTREL_EXTRACT_PATH, {d88.path()}, work.path(), limited);
    // Not ended by SIGXFSZ: every line is there and the run fails.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, reference.result.out);

    Files expected = reference.files;
    std::string errors;
    for (const std::string& line : linesOf(reference.result.out)) {
        if (line.rfind("cutting ... ", 0) != 0) {
            continue;
        }
        const std::string name = line.substr(12, line.size() - 13);
        if (reference.files.at(name).size() > limit) {
            errors += cannotWrite(name, EFBIG);
            expected.erase(name);
        }
    }
    ASSERT_NE(errors, "");
    expected["PROG"] = earlier;
    EXPECT_EQ(result.err, errors);
    EXPECT_EQ(work.entries(), namesOf(expected));
    EXPECT_EQ(filesIn(work.path()), expected);
}

// ---------------------------------------------------------------------------
// The input among the outputs

TEST(OutputSafety, NameThatLeadsToTheInputIsNotWritten)
{
    const D88File source(wholeSet());
    const Bytes d88 = readFileBytes(source.path());
    const Reference reference = referenceRun(source.path());

    enum class Way { itself, hardLink, link };
    const struct {
        const char* what;
        std::string name;  // the output name that leads to the input
        Way way;
    } cases[] = {
        {"the D88 file named PROG", "PROG", Way::itself},
        {"a hard link to it named MUS12P", "MUS12P", Way::hardLink},
        {"a link to it named MUS05F", "MUS05F", Way::link},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef _WIN32
        if (c.way == Way::link) {
            continue;  // making a symbolic link takes a privilege there
        }
#endif
        ScratchDir work;
        const fs::path atName = work.path() / c.name;
        std::string argument = c.name;
        if (c.way == Way::itself) {
            writeFileBytes(atName.string(), d88);
        } else {
            writeFileBytes((work.path() / "disk.d88").string(), d88);
            argument = "disk.d88";
            if (c.way == Way::hardLink) {
                fs::create_hard_link(work.path() / "disk.d88", atName);
            } else {
                fs::create_symlink("disk.d88", atName);
            }
        }
        const ProcessResult result = runProcess(KESTREL_EXTRACT_PATH, {argument}, work.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, reference.result.out);
        EXPECT_EQ(result.err, "kestrel-extract: cannot write " + c.name + ": it is the D88 file being read\n");
        EXPECT_EQ(readFileBytes(atName.string()), d88);
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(atName)), c.way == Way::link);
        Files expected = reference.files;
        expected.erase(c.name);
        for (const auto& [name, bytes] : expected) {
            EXPECT_EQ(readFileBytes((work.path() / name).string()), bytes) << name;
        }
    }
}

// ---------------------------------------------------------------------------
// Standard output

TEST(OutputSafety, StandardOutputThatCannotBeWrittenFailsTheRun)
{
    const D88File d88(wholeSet());
    const Reference reference = referenceRun(d88.path());
    const struct {
        const char* tool;
        const char* name;
        std::vector<std::string> args;
        const char* redirection;
        int error;
    } cases[] = {
    // Windows has no /dev/full.
#ifndef _WIN32
        {KESTREL_EXTRACT_PATH, "kestrel-extract", {d88.path()}, ">/dev/full", ENOSPC},
        {KESTREL_EXTRACT_PATH, "kestrel-extract", {"--help"}, ">/dev/full", ENOSPC},
        {KESTREL_EXTRACT_PATH, "kestrel-extract", {"--version"}, ">/dev/full", ENOSPC},
        {KESTREL_INSPECT_PATH, "kestrel-inspect", {d88.path()}, ">/dev/full", ENOSPC},
        {KESTREL_INSPECT_PATH, "kestrel-inspect", {"--sectors", d88.path()}, ">/dev/full", ENOSPC},
        {KESTREL_INSPECT_PATH, "kestrel-inspect", {"--help"}, ">/dev/full", ENOSPC},
#endif
        {KESTREL_EXTRACT_PATH, "kestrel-extract", {d88.path()}, ">&-", EBADF},
        {KESTREL_INSPECT_PATH, "kestrel-inspect", {d88.path()}, ">&-", EBADF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args.front() + " " + c.redirection);
        if (std::string(c.redirection) == ">/dev/full" && !fs::is_character_file("/dev/full")) {
            GTEST_SKIP() << "no /dev/full";
        }
        ScratchDir work;
        const ProcessResult result = std::string(c.redirection) == ">&-"
                                         ? runProcess(c.tool, c.args, work.path(), withoutStandardOutput())
                                         : runRedirected(c.tool, c.args, c.redirection, work.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, std::string(c.name) + ": write error: " + std::strerror(c.error) + "\n");
        // The files are written all the same, and none receives the progress.
        if (std::string(c.name) == "kestrel-extract" && c.args.front() == d88.path()) {
            EXPECT_EQ(filesIn(work.path()), reference.files);
        } else {
            EXPECT_TRUE(work.entries().empty());
        }
    }
}

// A tool that writes nothing to a closed standard output has lost nothing.
TEST(OutputSafety, ClosedStandardOutputWithNothingToSayIsNoFailure)
{
    const D88File empty(Bytes{});
    ScratchDir work;
    const ProcessResult result = runProcess(KESTREL_EXTRACT_PATH, {empty.path()}, work.path(), withoutStandardOutput());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
}

// ---------------------------------------------------------------------------
// The D88 file as it is read

TEST(OutputSafety, ReadErrorEndsTheRunAndWritesNothingFromThatRead)
{
#ifdef _WIN32
    GTEST_SKIP() << "preloads a library into the tool (LD_PRELOAD)";
#else
    const ImageBuilder master = masterDisk(sampleProg(), sampleMasterFiles());
    const ImageBuilder data = dataDisk(sampleDataFiles());
    // The images before the one whose read fails, and what the run says of
    // the failing one before it stops.
    const struct {
        const char* where;
        std::vector<ImageBuilder> imagesBefore;
        std::vector<ImageBuilder> imagesFrom;
        std::size_t faultInImage;
        std::string announced;
    } cases[] = {
        {"the data disk's P region", {master}, {data}, recordOffset(dataPStart) + 16 + 100, dataMessage},
        // Nothing is recognised in what a failed read leaves, nor is the
        // master disk after it visited.
        {"the label sector of image 1", {data}, {data, master}, recordOffset(labelSector) + 16 + 10, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        std::vector<ImageBuilder> images = c.imagesBefore;
        images.insert(images.end(), c.imagesFrom.begin(), c.imagesFrom.end());
        const D88File d88(d88Of(images));
        // What the run leaves is what a run on the images before leaves.
        const Reference before = referenceRun(D88File(d88Of(c.imagesBefore)).path());
        std::size_t faultAt = c.faultInImage;
        for (const ImageBuilder& image : c.imagesBefore) {
            faultAt += image.build().size();
        }
        const RunOptions fault = withReadFault(static_cast<long long>(faultAt));

        ScratchDir work;
        const ProcessResult extracted = runProcess(KESTREL_EXTRACT_PATH, {d88.path()}, work.path(), fault);
        EXPECT_EQ(extracted.status, 1);
        EXPECT_EQ(extracted.out, before.result.out + c.announced);
        EXPECT_EQ(extracted.err, "kestrel-extract: cannot read " + d88.path() + ": " + std::strerror(EIO) + "\n");
        EXPECT_EQ(filesIn(work.path()), before.files);
        EXPECT_EQ(work.entries(), namesOf(before.files));

        ScratchDir inspectWork;
        const ProcessResult inspected = runProcess(KESTREL_INSPECT_PATH, {d88.path()}, inspectWork.path(), fault);
        EXPECT_EQ(inspected.status, 1);
        EXPECT_EQ(inspected.err, "kestrel-inspect: cannot read " + d88.path() + ": " + std::strerror(EIO) + "\n");
        EXPECT_NE(inspected.out.find("image 0: kestrel-extract would extract it\n"), std::string::npos);
    }
#endif
}

TEST(OutputSafety, FileThatShrinksWhileReadIsReported)
{
#ifdef _WIN32
    GTEST_SKIP() << "preloads a library into the tool (LD_PRELOAD)";
#else
    const Bytes set = wholeSet();
    const Reference reference = referenceRun(D88File(set).path());
    for (const char* tool : {KESTREL_EXTRACT_PATH, KESTREL_INSPECT_PATH}) {
        SCOPED_TRACE(tool);
        const D88File d88(set);
        ScratchDir work;
        const ProcessResult result = runProcess(
            tool, {d88.path()}, work.path(), withReadFault(static_cast<long long>(dataPRegionByte()), d88.path()));
        EXPECT_EQ(result.status, 1);
        const std::string changed = " " + d88.path() + " changed while it was read\n";
        ASSERT_GE(result.err.size(), changed.size()) << result.err;
        EXPECT_EQ(result.err.substr(result.err.size() - changed.size()), changed);
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line";
    }
#endif
}

// A D88 file whose name holds bytes a terminal would obey: every message
// that names it quotes it, and a plain name stays as it is.
TEST(OutputSafety, NamesWithControlBytesAreQuotedInEveryMessage)
{
#ifdef _WIN32
    GTEST_SKIP() << "names with control bytes, and a preloaded library (LD_PRELOAD)";
#else
    struct Name {
        const char* name;
        // How a message prints the folder's path followed by the name.
        const char* quotedStart;
        const char* quotedEnd;
    };
    const Name names[] = {
        {"in\x1b[31mred\nline2\rcr.d88", "'", "/in'$'\\033''[31mred'$'\\n''line2'$'\\r''cr.d88'"},
        {"\xff\xfe.d88", "'", "/'$'\\377\\376''.d88'"},
        {"plain name.d88", "", "/plain name.d88"},
    };
    const Bytes set = wholeSet();
    for (const Name& n : names) {
        SCOPED_TRACE(n.quotedEnd);
        ScratchDir folder;
        const std::string path = folder.path().string() + "/" + n.name;
        const std::string printed = n.quotedStart + folder.path().string() + n.quotedEnd;
        ScratchDir work;

        const ProcessResult missing = runProcess(KESTREL_INSPECT_PATH, {path}, work.path());
        EXPECT_EQ(missing.err, "kestrel-inspect: cannot read " + printed + ": " + std::strerror(ENOENT) + "\n");

        writeFileBytes(path, set);
        for (const char* tool : {KESTREL_EXTRACT_PATH, KESTREL_INSPECT_PATH}) {
            SCOPED_TRACE(tool);
            const std::string toolName = fs::path(tool).filename().string();
            const ProcessResult failed =
                runProcess(tool, {path}, work.path(), withReadFault(static_cast<long long>(dataPRegionByte())));
            EXPECT_EQ(failed.status, 1);
            EXPECT_EQ(failed.err, toolName + ": cannot read " + printed + ": " + std::strerror(EIO) + "\n");
        }
        for (const char* tool : {KESTREL_EXTRACT_PATH, KESTREL_INSPECT_PATH}) {
            SCOPED_TRACE(tool);
            writeFileBytes(path, set);
            const ProcessResult changed = runProcess(
                tool, {path}, work.path(), withReadFault(static_cast<long long>(dataPRegionByte()), path));
            EXPECT_EQ(changed.status, 1);
            const std::string line = " " + printed + " changed while it was read\n";
            ASSERT_GE(changed.err.size(), line.size()) << changed.err;
            EXPECT_EQ(changed.err.substr(changed.err.size() - line.size()), line);
        }
    }
    ScratchDir work;
    // Options the inspector refuses, long and short.
    for (const auto& [argument, line] :
         {std::pair<std::string, std::string>{"--\x1b]0;title\a",
                                              "kestrel-inspect: unknown option '--'$'\\033'']0;title'$'\\a'\n"},
          {"-\x1b", "kestrel-inspect: unknown option '-'$'\\033'\n"}}) {
        const ProcessResult option = runProcess(KESTREL_INSPECT_PATH, {argument}, work.path());
        EXPECT_EQ(option.status, 1);
        EXPECT_EQ(option.err.substr(0, option.err.find('\n') + 1), line);
    }
    // Option values and options the extractor refuses.
    for (const auto& [argument, line] :
         {std::pair<std::string, std::string>{"--encoding=\x1b[2J",
                                              "kestrel-extract: unknown encoding ''$'\\033''[2J': auto, shift_jis or utf-8\n"},
          {"--\x1b[2J", "kestrel-extract: unknown option '--'$'\\033''[2J'\n"}}) {
        const ProcessResult refused = runProcess(KESTREL_EXTRACT_PATH, {argument, "x.d88"}, work.path());
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err.substr(0, refused.err.find('\n') + 1), line);
    }
    // The name the tool was invoked by, in its usage line.
    EXPECT_EQ(runProcess(KESTREL_EXTRACT_PATH, "kx\x1b[2J", {}, work.path()).err,
              "Usage: 'kx'$'\\033''[2J' [d88file]\n");
    EXPECT_EQ(runProcess(KESTREL_INSPECT_PATH, "ki\r", {}, work.path()).err,
              "kestrel-inspect: no D88 file given\nUsage: 'ki'$'\\r' [--sectors] [--check] [--json] "
              "[--encoding=auto|shift_jis|utf-8] [--] D88FILE...\n");
#endif
}

// A D88 file dated where 64 bits of nanoseconds do not reach (year 2400,
// from a broken clock or archive) is read like any other by both tools.
TEST(OutputSafety, FileDatedBeyondTheNanosecondRangeIsReadLikeAnyOther)
{
#ifdef _WIN32
    GTEST_SKIP() << "dates the file by a POSIX call, past what the C++ file clock holds";
#else
    const Bytes set = wholeSet();
    const Reference reference = referenceRun(D88File(set).path());
    const D88File d88(set);
    constexpr time_t year2400 = 13569465600;
    const timespec times[2] = {{year2400, 0}, {year2400, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, d88.path().c_str(), times, 0), 0) << std::strerror(errno);
    struct stat status {};
    ASSERT_EQ(stat(d88.path().c_str(), &status), 0);
    if (status.st_mtim.tv_sec != year2400) {
        GTEST_SKIP() << "the file system here cannot date a file in 2400";
    }
    for (const char* tool : {KESTREL_EXTRACT_PATH, KESTREL_INSPECT_PATH}) {
        SCOPED_TRACE(tool);
        ScratchDir work;
        const ProcessResult result = runProcess(tool, {d88.path()}, work.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        if (std::string(tool) == KESTREL_EXTRACT_PATH) {
            EXPECT_EQ(result.out, reference.result.out);
            EXPECT_EQ(filesIn(work.path()), reference.files);
        }
    }
#endif
}

// A D88 file that is not there, a folder, an empty name or a pipe: the
// extractor's one fixed line, the inspector's line with the system's reason,
// and nothing written.
TEST(OutputSafety, InputThatCannotBeOpened)
{
    ScratchDir elsewhere;
    fs::create_directory(elsewhere.path() / "folder.d88");
    const D88File d88(wholeSet());
    struct Case {
        std::string path;
        int error;  // the inspector's reason
        bool throughAPipe;
    };
    std::vector<Case> cases = {
        {(elsewhere.path() / "missing.d88").string(), ENOENT, false},
        {(elsewhere.path() / "no-such-folder" / "disks.d88").string(), ENOENT, false},
        {"", ENOENT, false},
        {(elsewhere.path() / "folder.d88").string(), folderAsFileError, false},
    };
    // A whole set piped in through /dev/stdin by a POSIX shell.
#ifndef _WIN32
    cases.push_back({"/dev/stdin", ESPIPE, true});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string shown = c.path.empty() ? "''" : c.path;
        for (const char* tool : {KESTREL_EXTRACT_PATH, KESTREL_INSPECT_PATH}) {
            SCOPED_TRACE(tool);
            ScratchDir work;
            const ProcessResult result =
                c.throughAPipe ? runProcess("/bin/sh", {"-c", "cat \"$1\" | exec \"$0\" \"$2\"", tool, d88.path(), c.path},
                                            work.path())
                               : runProcess(tool, {c.path}, work.path());
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, std::string(tool) == KESTREL_EXTRACT_PATH
                                      ? cannotOpen
                                      : "kestrel-inspect: cannot read " + shown + ": " + std::strerror(c.error) + "\n");
            EXPECT_TRUE(work.entries().empty());
        }
    }
}

// ---------------------------------------------------------------------------
// Two runs in one folder

// Where it can, each run waits at its first write until every run has a
// temporary file open, so that the runs overlap every time.
TEST(OutputSafety, RunsAtOnceInOneFolderLeaveEachFileWholeFromOneRun)
{
    MusFiles other;
    for (int k = 1; k <= 11; ++k) {
        other.pForm.push_back(sampleFile("other " + musName(k, 'P'), 200 + 29 * static_cast<std::size_t>(k)));
        other.fForm.push_back(sampleFile("other " + musName(k, 'F'), 300 + 31 * static_cast<std::size_t>(k)));
    }
    const D88File first(d88Of({dataDisk(sampleDataFiles())}));
    const D88File second(d88Of({dataDisk(other)}));
    const Files firstFiles = referenceRun(first.path()).files;
    const Files secondFiles = referenceRun(second.path()).files;

    constexpr int rounds = 10;
    constexpr int runsAtOnce = 4;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        ScratchDir work;
#ifdef _WIN32
        const RunOptions overlapping;
#else
        const ScratchDir marks;
        const RunOptions overlapping = withFirstWriteHeld(marks.path(), runsAtOnce);
#endif
        std::vector<std::unique_ptr<StartedProcess>> runs;
        for (int k = 0; k < runsAtOnce; ++k) {
            runs.push_back(std::make_unique<StartedProcess>(
                KESTREL_EXTRACT_PATH, std::vector<std::string>{k % 2 == 0 ? first.path() : second.path()},
                work.path(), overlapping));
        }
        for (auto& run : runs) {
            const ProcessResult result = run->wait();
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
        }
        EXPECT_EQ(work.entries(), namesOf(firstFiles));
        for (const auto& [name, bytes] : filesIn(work.path())) {
            EXPECT_TRUE(bytes == firstFiles.at(name) || bytes == secondFiles.at(name)) << name;
        }
    }
}
