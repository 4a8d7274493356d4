// kestrel-extract's output where an attacker or bad luck meets it: the mode
// of a temporary file from its create on, a file system that refuses chmod
// and chown, the owner of a file root replaces, a signal while a file is
// written, and the syncs that make a replaced name outlast a power cut.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/types.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testkit/d88_image_builder.h"
#include "testkit/kestrel_disks.h"
#include "testkit/long_track_file.h"
#include "tests/process_runner.h"

using namespace d88test;

namespace {

namespace fs = std::filesystem;

#ifndef _WIN32

Bytes masters(int count)
{
    std::vector<ImageBuilder> disks;
    for (int i = 0; i < count; ++i) {
        disks.push_back(masterDisk(sampleProg(), sampleMasterFiles()));
    }
    return d88Of(disks);
}

// The shim preloaded, set as `settings` say (see output_call_shim.cpp).
RunOptions withShim(std::vector<std::string> settings)
{
    RunOptions options;
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.environment = {
        std::string("LD_PRELOAD=") + OUTPUT_CALL_SHIM_PATH,
        // The sanitizers' runtime would refuse to start behind a preloaded library.
        std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "verify_asan_link_order=0",
    };
    options.environment.insert(options.environment.end(), settings.begin(), settings.end());
    return options;
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// How many lines of `log` are `line`.
int countLines(const std::string& log, const std::string& line)
{
    int count = 0;
    std::istringstream lines(log);
    for (std::string each; std::getline(lines, each);) {
        count += each == line ? 1 : 0;
    }
    return count;
}

unsigned modeOf(const fs::path& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0xFFFFu;
}

// Every regular file in the folder, by name.
std::map<std::string, Bytes> filesIn(const fs::path& folder)
{
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] = readFileBytes(entry.path().string());
    }
    return files;
}

#endif

TEST(OutputReliability, TemporaryIsCreatedWithTheModeItEndsWithAndNeverWider)
{
#ifdef _WIN32
    GTEST_SKIP() << "file modes and a preloaded library are POSIX's";
#else
    const D88File d88(masters(1));
    ScratchDir work;
    ScratchDir logs;
    RunOptions options = withShim({"KESTREL_TEST_CALL_LOG=" + (logs.path() / "new").string()});
    options.umask = 022;
    ASSERT_EQ(runProcess(KESTREL_EXTRACT_PATH, {d88.path()}, work.path(), options).status, 0);
    // New names: what a plain create asks, less the umask.
    EXPECT_EQ(countLines(readText(logs.path() / "new"), "create 0666"), 22);
    EXPECT_EQ(modeOf(work.path() / "PROG"), 0644u);

    // Replaced files: each temporary is private from its create on; set-id
    // and sticky bits are dropped, not added later.
    for (const auto& entry : fs::directory_iterator(work.path())) {
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write);
    }
    ASSERT_EQ(::chmod((work.path() / "MUS12P").c_str(), 04750), 0);
    options.environment.back() = "KESTREL_TEST_CALL_LOG=" + (logs.path() / "replaced").string();
    ASSERT_EQ(runProcess(KESTREL_EXTRACT_PATH, {d88.path()}, work.path(), options).status, 0);
    const std::string log = readText(logs.path() / "replaced");
    EXPECT_EQ(countLines(log, "create 0600"), 21) << log;
    EXPECT_EQ(countLines(log, "create 0750"), 1) << log;
    EXPECT_EQ(modeOf(work.path() / "PROG"), 0600u);
    EXPECT_EQ(modeOf(work.path() / "MUS12P"), 0750u);
    EXPECT_EQ(work.entries().size(), 22u);
#endif
}

TEST(OutputReliability, RefusedChmodAndChownLeaveTheModeTheCreateGave)
{
#ifdef _WIN32
    GTEST_SKIP() << "file modes and a preloaded library are POSIX's";
#else
    const D88File d88(masters(1));
    ScratchDir work;
    ASSERT_EQ(runProcess(KESTREL_EXTRACT_PATH, {d88.path()}, work.path()).status, 0);
    const std::map<std::string, Bytes> expected = filesIn(work.path());
    for (const auto& entry : fs::directory_iterator(work.path())) {
        ASSERT_EQ(::chmod(entry.path().c_str(), 0644), 0);
        std::ofstream(entry.path(), std::ios::trunc) << "old";
    }
    if (::geteuid() == 0) {
        // Root also gives the replaced file's owner back, and is refused that too.
        ASSERT_EQ(::chown((work.path() / "PROG").c_str(), 65534, 65534), 0);
    }
    for (const int refusal : {EPERM, ENOTSUP, ENOSYS}) {
        SCOPED_TRACE(refusal);
        RunOptions options = withShim({"KESTREL_TEST_REFUSE_CHANGES=" + std::to_string(refusal)});
        // The create gives 0600; making it 0644 is refused.
        options.umask = 077;
        const ProcessResult result = runProcess(KESTREL_EXTRACT_PATH, {d88.path()}, work.path(), options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(filesIn(work.path()), expected);
        EXPECT_EQ(modeOf(work.path() / "PROG"), 0600u);
        for (const auto& entry : fs::directory_iterator(work.path())) {
            ASSERT_EQ(::chmod(entry.path().c_str(), 0644), 0);
        }
    }
#endif
}

TEST(OutputReliability, FileReplacedByRootKeepsItsOwnerAndGroup)
{
#ifdef _WIN32
    GTEST_SKIP() << "file owners are POSIX's";
#else
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to give a file another owner";
    }
    const D88File d88(masters(1));
    ScratchDir work;
    ASSERT_EQ(runProcess(KESTREL_EXTRACT_PATH, {d88.path()}, work.path()).status, 0);
    ASSERT_EQ(::chown((work.path() / "PROG").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown((work.path() / "MUS12P").c_str(), 0, 65534), 0);
    ASSERT_EQ(runProcess(KESTREL_EXTRACT_PATH, {d88.path()}, work.path()).status, 0);
    struct stat prog {};
    struct stat mus12p {};
    struct stat mus13p {};
    ASSERT_EQ(::lstat((work.path() / "PROG").c_str(), &prog), 0);
    ASSERT_EQ(::lstat((work.path() / "MUS12P").c_str(), &mus12p), 0);
    ASSERT_EQ(::lstat((work.path() / "MUS13P").c_str(), &mus13p), 0);
    EXPECT_EQ(prog.st_uid, 65534u);
    EXPECT_EQ(prog.st_gid, 65534u);
    EXPECT_EQ(mus12p.st_uid, 0u);
    EXPECT_EQ(mus12p.st_gid, 65534u);
    EXPECT_EQ(mus13p.st_uid, 0u);
    EXPECT_EQ(mus13p.st_gid, ::getegid());
#endif
}

TEST(OutputReliability, SignalWhileAFileIsWrittenRemovesItsTemporaryAndEndsTheRunByThatSignal)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX signals and a preloaded library";
#else
    // SIGQUIT would leave a core file in the folder.
    const rlimit noCore{0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
    const D88File d88(masters(2));
    ScratchDir reference;
    ASSERT_EQ(runProcess(KESTREL_EXTRACT_PATH, {d88.path()}, reference.path()).status, 0);
    const std::map<std::string, Bytes> whole = filesIn(reference.path());
    ScratchDir markers;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        // A fresh folder (5 files before the one being written), and one
        // whose names all hold files.
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(std::to_string(signal) + (replacing ? " replacing" : " new"));
            ScratchDir work;
            if (replacing) {
                ASSERT_EQ(runProcess(KESTREL_EXTRACT_PATH, {d88.path()}, work.path()).status, 0);
            }
            // The tool stops half way through its 6th file's write and says
            // who it is; the signal comes from here.
            const fs::path marker = markers.path() / (std::to_string(signal) + (replacing ? "r" : "n"));
            StartedProcess tool(KESTREL_EXTRACT_PATH, {d88.path()}, work.path(),
                                withShim({"KESTREL_TEST_PAUSE_AT_WRITE=6:" + marker.string()}));
            for (int wait = 0; wait < 1000 && !fs::exists(marker); ++wait) {
                ::usleep(10000);
            }
            ASSERT_TRUE(fs::exists(marker));
            const pid_t pid = static_cast<pid_t>(std::stol(readText(marker)));
            EXPECT_EQ(filesIn(work.path()).size(), replacing ? 23u : 6u) << "the temporary file, while it is written";
            ASSERT_EQ(::kill(pid, signal), 0);
            const ProcessResult result = tool.wait();
            EXPECT_EQ(result.status, 128 + signal);
            const std::map<std::string, Bytes> left = filesIn(work.path());
            EXPECT_EQ(left.size(), replacing ? 22u : 5u);
            for (const auto& [name, bytes] : left) {
                EXPECT_EQ(name.rfind(".kestrel-", 0), std::string::npos) << name;
                EXPECT_EQ(bytes, whole.at(name)) << name;
            }
        }
    }
#endif
}

TEST(OutputReliability, EachNameThatHeldAFileIsSyncedOnceAndTheFolderOnce)
{
#ifdef _WIN32
    GTEST_SKIP() << "a preloaded library counts the syncs";
#else
    const D88File d88(masters(64));
    ScratchDir work;
    ScratchDir logs;
    struct Run {
        const char* what;
        int fileSyncs;
    };
    // New names are not synced; 22 names that held files before the run are,
    // each once, however many of the 64 masters write them again.
    for (const Run& run : {Run{"into an empty folder", 0}, Run{"over the files", 22}}) {
        SCOPED_TRACE(run.what);
        const fs::path log = logs.path() / run.what;
        RunOptions options = withShim({"KESTREL_TEST_CALL_LOG=" + log.string()});
        options.umask = 022;
        const ProcessResult result = runProcess(KESTREL_EXTRACT_PATH, {d88.path()}, work.path(), options);
        EXPECT_EQ(result.status, 0);
        const std::string calls = readText(log);
        EXPECT_EQ(countLines(calls, "fsync file"), run.fileSyncs);
        EXPECT_EQ(countLines(calls, "fsync folder"), 1);
        EXPECT_EQ(countLines(calls, "create 0666") + countLines(calls, "create 0644"), 64 * 22);
    }
#endif
}

// A sync that fails is a failure of the file it was for, whose name keeps
// what it held; one of the folder fails the run with a line of its own.
TEST(OutputReliability, FailedSyncsAreReported)
{
#ifdef _WIN32
    GTEST_SKIP() << "a preloaded library makes the syncs fail";
#else
    const D88File d88(masters(1));
    ScratchDir work;
    ASSERT_EQ(runProcess(KESTREL_EXTRACT_PATH, {d88.path()}, work.path()).status, 0);
    const std::map<std::string, Bytes> whole = filesIn(work.path());
    std::ofstream(work.path() / "PROG", std::ios::trunc) << "old";
    const std::map<std::string, Bytes> before = filesIn(work.path());

    // Every name held a file before the run, so each is synced, and fails.
    ProcessResult result =
        runProcess(KESTREL_EXTRACT_PATH, {d88.path()}, work.path(), withShim({"KESTREL_TEST_FAIL_SYNC=file"}));
    EXPECT_EQ(result.status, 1);
    const std::string reason = std::strerror(EIO);
    EXPECT_EQ(countLines(result.err, "kestrel-extract: cannot write PROG: " + reason), 1);
    EXPECT_EQ(countLines(result.err, "kestrel-extract: cannot write MUS22F: " + reason), 1);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 22);
    EXPECT_EQ(filesIn(work.path()), before);

    result = runProcess(KESTREL_EXTRACT_PATH, {d88.path()}, work.path(), withShim({"KESTREL_TEST_FAIL_SYNC=folder"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "kestrel-extract: cannot sync .: " + std::string(std::strerror(EIO)) + "\n");
    EXPECT_EQ(filesIn(work.path()), whole);
#endif
}

// Every file under `folder` but `kept`, by its path there, with its bytes.
[[maybe_unused]] std::map<std::string, Bytes> filesWritten(const fs::path& folder, const std::vector<std::string>& kept)
{
    std::map<std::string, Bytes> written;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).generic_string();
        if (std::find(kept.begin(), kept.end(), name.substr(0, name.find('/'))) == kept.end()) {
            written[name] = entry.is_regular_file() ? readFileBytes(entry.path().string()) : Bytes{};
        }
    }
    return written;
}

// Should the memory run out once a file is being written (kestrel-store
// makes its bytes as it writes them), a tool says so in one line and
// leaves no temporary file, nor any file half written; so too when no
// allocation succeeds from then on, to the end of the process.
TEST(OutputReliability, OutOfMemoryWhileWritingLeavesNoTemporary)
{
#if defined(_WIN32) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the allocation shim is preloaded into a POSIX build without the address sanitizer";
#else
    const D88File d88(d88Of({dataDisk(sampleDataFiles())}));
    struct Case {
        const char* tool;
        std::vector<std::string> arguments;
        bool forGood;
    };
    const std::vector<Case> cases = {
        {KESTREL_STORE_PATH, {"-o", "out.d88", d88.path(), "songs"}, false},
        {KESTREL_STORE_PATH, {"-o", "out.d88", d88.path(), "songs"}, true},
        {KESTREL_EXTRACT_PATH, {d88.path()}, true},
    };
    for (const Case& one : cases) {
        const std::string toolName = fs::path(one.tool).filename().string();
        SCOPED_TRACE(toolName + (one.forGood ? " for good" : ""));
        ScratchDir unlimited;
        ScratchDir work;
        for (const ScratchDir* folder : {&unlimited, &work}) {
            fs::create_directory(folder->path() / "songs");
            writeFileBytes((folder->path() / "songs" / "MUS01P").string(), Bytes(100, 0x41));
        }
        ASSERT_EQ(runProcess(one.tool, one.arguments, unlimited.path()).status, 0);
        const std::map<std::string, Bytes> whole = filesWritten(unlimited.path(), {"songs"});
        RunOptions options;
        options.environment = {std::string("LD_PRELOAD=") + ALLOCATION_FAULT_SHIM_PATH};
        if (one.forGood) {
            options.environment.emplace_back("ALLOCATION_FAULT_STICKY=1");
        }
        const ProcessResult result = runProcess(one.tool, one.arguments, work.path(), options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, toolName + ": " + d88.path() + ": out of memory\n");
        // Files written before are whole.
        for (const auto& [name, bytes] : filesWritten(work.path(), {"songs"})) {
            EXPECT_TRUE(whole.contains(name) && whole.at(name) == bytes) << name;
        }
    }
#endif
}

// Under a limit on its address space that leaves room to start but not for
// the reader's tables, or for the report's, either tool says it ran out of
// memory, never that the file cannot be opened. Each limit is first tried on
// --version: one the process cannot even start under proves nothing. The
// reader keeps what it walked as it walks, so the file is one whose walks
// keep some megabytes: four chains of 32,768 records that its tracks take
// in turns.
TEST(OutputReliability, RunningOutOfMemoryIsSaidAsSuch)
{
#if defined(_WIN32)
    GTEST_SKIP() << "a limit on the address space (RLIMIT_AS) is POSIX's";
#elif defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit would leave";
#else
    const D88File d88(d88test::longTrackChainsFile(32768, 4, 1));
    int outOfMemory = 0;
    for (const char* tool : {KESTREL_EXTRACT_PATH, KESTREL_INSPECT_PATH}) {
        const std::string toolName = fs::path(tool).filename().string();
        for (std::uint64_t mebibytes = 4; mebibytes <= 32; mebibytes += 2) {
            SCOPED_TRACE(toolName + " under " + std::to_string(mebibytes) + " MiB");
            RunOptions options;
            options.memoryLimit = mebibytes << 20;
            ScratchDir work;
            if (runProcess(tool, {"--version"}, work.path(), options).status != 0) {
                continue;
            }
            const ProcessResult result = runProcess(tool, {d88.path()}, work.path(), options);
            if (result.status == 0) {
                EXPECT_EQ(result.err, "");
                continue;
            }
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, toolName + ": " + d88.path() + ": out of memory\n");
            ++outOfMemory;
        }
    }
    EXPECT_GT(outOfMemory, 1) << "no limit left room to start but not to read";
#endif
}

// Under every limit on its address space from the least it can start under
// to the least it needs, in steps of 16 KiB, each tool ends in its own
// words: whole, with status 0 and the output and files of a run without a
// limit, or with status 1 and, besides what that run says, only lines that
// say it ran out of memory (of a file it was reading, or of none before
// the first), a JSON document still one a parser takes, no temporary file
// left, never a signal. A missing file is said to be one, never to be out
// of memory. kestrel-inspect's whole runs show the disk names decoded.
TEST(OutputReliability, ToolsEndInTheirOwnWordsUnderEveryLimitOnMemory)
{
#if defined(_WIN32)
    GTEST_SKIP() << "a limit on the address space (RLIMIT_AS) is POSIX's";
#elif defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit would leave";
#else
    ScratchDir work;
    writeFileBytes((work.path() / "set.d88").string(),
                   d88Of({masterDisk(sampleProg(), sampleMasterFiles()), dataDisk(sampleDataFiles())}));
    writeFileBytes((work.path() / "named.d88").string(),
                   d88Of({labelledDisk("", "\x83\x4A\x83\x58 1", Layout::usedSectorsOnly)}));
    fs::create_directory(work.path() / "songs");
    writeFileBytes((work.path() / "songs" / "MUS01P").string(), Bytes(100, 0x41));
    const std::vector<std::string> inputs = work.entries();
    struct Row {
        const char* tool;
        std::vector<std::string> arguments;
        std::vector<std::string> files;  // those it may say it ran out of memory reading
    };
    const std::vector<std::string> inspected = {"named.d88", "missing.d88", "set.d88"};
    const std::vector<Row> rows = {
        {KESTREL_INSPECT_PATH, {"--encoding=utf-8"}, inspected},
        {KESTREL_INSPECT_PATH, {"--json"}, inspected},
        {KESTREL_INSPECT_PATH, {"--json", "--sectors", "--check"}, inspected},
        {KESTREL_EXTRACT_PATH, {"missing.d88", "set.d88"}, {"missing.d88", "set.d88"}},
        {KESTREL_STORE_PATH, {"-o", "out.d88", "set.d88", "songs"}, {"set.d88"}},
    };
    const auto removeOutputs = [&work, &inputs] {
        for (const fs::directory_entry& entry : fs::directory_iterator(work.path())) {
            if (std::find(inputs.begin(), inputs.end(), entry.path().filename().string()) == inputs.end()) {
                fs::remove_all(entry.path());
            }
        }
    };
    int outOfMemory = 0;
    for (const Row& row : rows) {
        removeOutputs();
        std::vector<std::string> arguments = row.arguments;
        const bool json = arguments[0] == "--json";
        if (row.tool == std::string(KESTREL_INSPECT_PATH)) {
            arguments.insert(arguments.end(), row.files.begin(), row.files.end());
        }
        const std::string toolName = fs::path(row.tool).filename().string();
        const ProcessResult unlimited = runProcess(row.tool, arguments, work.path());
        const std::map<std::string, Bytes> unlimitedFiles = filesWritten(work.path(), inputs);
        std::vector<std::string> said = {toolName + ": out of memory"};
        for (const std::string& file : row.files) {
            if (file != "missing.d88") {
                said.push_back(toolName + ": " + file + ": out of memory");
            }
        }
        std::istringstream unlimitedLines(unlimited.err);
        for (std::string line; std::getline(unlimitedLines, line);) {
            said.push_back(line);
        }
        // Whole but for the missing file, from the least limit that starts
        // the program up to three such runs in a row.
        int whole = 0;
        for (std::uint64_t kibibytes = 4096; whole < 3 && kibibytes < (64 << 10); kibibytes += 16) {
            SCOPED_TRACE(toolName + " " + arguments[0] + " under " + std::to_string(kibibytes) + " KiB");
            removeOutputs();
            RunOptions options;
            options.memoryLimit = kibibytes << 10;
            const ProcessResult result = runProcess(row.tool, arguments, work.path(), options);
            // 127: the loader found no room for the program's libraries.
            if (result.status == 127 && result.out.empty()) {
                continue;
            }
            const std::map<std::string, Bytes> written = filesWritten(work.path(), inputs);
            for (const auto& [name, bytes] : written) {
                EXPECT_FALSE(fs::path(name).filename().string().starts_with(".kestrel-")) << name;
            }
            std::istringstream lines(result.err);
            bool ranOut = false;
            for (std::string line; std::getline(lines, line);) {
                EXPECT_NE(std::find(said.begin(), said.end(), line), said.end()) << line;
                ranOut = ranOut || line.ends_with("out of memory");
            }
            ASSERT_EQ(result.status, ranOut ? 1 : unlimited.status) << result.err;
            if (!ranOut) {
                EXPECT_EQ(result.out, unlimited.out);
                EXPECT_EQ(result.err, unlimited.err);
                EXPECT_TRUE(written == unlimitedFiles);
                ++whole;
                continue;
            }
            whole = 0;
            ++outOfMemory;
            if (json && !result.out.empty()) {
                const nlohmann::json document = nlohmann::json::parse(result.out, nullptr, false);
                ASSERT_FALSE(document.is_discarded()) << result.out;
                EXPECT_EQ(document["status"], 1);
            }
        }
        EXPECT_EQ(whole, 3) << "no limit let it run whole";
    }
    EXPECT_GT(outOfMemory, 0);
#endif
}

}  // namespace
