/*
 * Calls runExtraction inside the test process and checks its return status, the captured output
 * and, for runs that extract, the folders they fill. The console facts and the wait are passed in
 * as an OwnConsole, so a table of cases can play a dropped file, a prompt or redirected output
 * without a real window. Waits are counted in one counter shared by the file, which has to be
 * zeroed before each run that may wait. Output is captured around the call alone, and the checks
 * follow once the capture has ended.
 */
#include "extract/extract_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/d88_image_builder.h"
#include "testkit/kestrel_disks.h"
#include "tests/process_runner.h"

namespace {

WorkBuffer workBuffer{};

}  // namespace

// A process can be started with no argv[0] at all; the usage message then
// names the tool.
TEST(ExtractRun, UsageWithoutInvocationNameNamesTheTool)
{
    D88Reader reader;
    // With a count of 0 the array holds just the null pointer that ends every argument list, so
    // there is no name to print from it.
    const char* const noArguments[] = {nullptr};
    testing::internal::CaptureStderr();
    const int status = runExtraction(0, noArguments, reader, workBuffer);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Usage: kestrel-extract [d88file]\n");
    EXPECT_EQ(status, 1);
}

// ---------------------------------------------------------------------------
// A console window of the run's own: what Windows gives a program that D88
// files were dropped on in Explorer. The console is handed to the run, so
// that this test plays Explorer on every system.

namespace {

namespace fs = std::filesystem;

// Outlives the cases and tests that share it, so a count left from one run would add to the next.
int timesWaited = 0;

// Returns at once, so a run that waits for Enter does not block the test.
void noteWait()
{
    ++timesWaited;
}

// Throws if the folder does not exist, which fails the test. Subfolders count as entries too.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(ExtractRun, DroppedFilesGoBesideThemAndTheWindowWaitsForEnter)
{
    // The three sets of facts differ by one flag each: prompt clears the first, ownButRedirected
    // the third. A wait is expected only when all three are true.
    constexpr platform::ConsoleFacts ownWindow{true, true, true};
    constexpr platform::ConsoleFacts prompt{false, true, true};
    constexpr platform::ConsoleFacts ownButRedirected{true, true, false};
    const struct {
        const char* what;
        platform::ConsoleFacts facts;
        std::vector<std::string> options;
        const char* setFolder;   // where the files of "set A.d88" go, from the root
        const char* userFolder;  // and those of "user.d88"
        int waits;
    } cases[] = {
        {"dropped: beside each file", ownWindow, {}, "disks/set A", "disks/user", 1},
        {"dropped with -C: in its folder", ownWindow, {"-C", "out"}, "current/out/set A", "current/out/user", 1},
        {"from a prompt", prompt, {}, "current/set A", "current/user", 0},
        {"own console, output to a file", ownButRedirected, {}, "current/set A", "current/user", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const d88test::ScratchDir root;
        fs::create_directories(root.path() / "disks");
        fs::create_directories(root.path() / "current");
        const std::string set = (root.path() / "disks" / "set A.d88").string();
        const std::string user = (root.path() / "disks" / "user.d88").string();
        d88test::writeFileBytes(set, d88test::d88Of({d88test::masterDisk(d88test::sampleProg(),
                                                                           d88test::sampleMasterFiles()),
                                                      d88test::dataDisk(d88test::sampleDataFiles())}));
        d88test::writeFileBytes(user, d88test::d88Of({d88test::dataDisk(d88test::sampleDataFiles())}));
        // Holds bare pointers into c.options, set and user, which must stay alive and unchanged
        // until the run returns.
        std::vector<const char*> argv{"kestrel-extract"};
        for (const std::string& option : c.options) {
            argv.push_back(option.c_str());
        }
        argv.push_back(set.c_str());
        argv.push_back(user.c_str());

        const fs::path start = fs::current_path();
        // The working directory belongs to the whole process, so it is put back right after the
        // run. Relative results land under it: "-C out" gives current/out/set A.
        fs::current_path(root.path() / "current");
        D88Reader reader;
        WorkBuffer buffer{};
        timesWaited = 0;
        testing::internal::CaptureStdout();
        const int status = runExtraction(static_cast<int>(argv.size()), argv.data(), reader, buffer,
                                         OwnConsole{c.facts, noteWait});
        const std::string out = testing::internal::GetCapturedStdout();
        fs::current_path(start);

        EXPECT_EQ(status, 0);
        EXPECT_EQ(timesWaited, c.waits);
        // The master disk gives PROG, 10 P and 11 F files, the data disk 11 and 11: 22 + 22 = 44.
        // user.d88 holds a data disk alone, hence 22.
        EXPECT_EQ(namesIn(root.path() / c.setFolder).size(), 44u);
        EXPECT_EQ(namesIn(root.path() / c.userFolder).size(), 22u);
        const std::string last = "Press Enter to close this window.\n";
        // The closing line must end the output when a wait is expected and must not otherwise. The
        // size test comes first because the subtraction would wrap on shorter output.
        EXPECT_EQ(out.size() >= last.size() && out.compare(out.size() - last.size(), last.size(), last) == 0,
                  c.waits == 1)
            << out;
        // Dropped, each file's line says where its files went.
        if (c.waits == 1 && c.options.empty()) {
            // Turns "disks/set A" into the platform's own separators, since the match is on text.
            const fs::path folder = root.path() / fs::path(c.setFolder).make_preferred();
            EXPECT_NE(out.find(" into " + folder.string()), std::string::npos) << out;
        }
    }
}

// Started with no file (a double click), the window says how to use the
// program before it waits; a failure is said as such.
TEST(ExtractRun, WindowOfItsOwnSaysHowItEndedBeforeItWaits)
{
    const d88test::ScratchDir root;
    // Never created, so opening it fails.
    const std::string missing = (root.path() / "missing.d88").string();
    const struct {
        const char* what;
        std::vector<const char*> argv;
        int status;
        const char* said;
    } cases[] = {
        {"no file", {"kestrel-extract"}, 1, "To extract a D88 file, drop it on kestrel-extract.exe"},
        {"a file that cannot be opened", {"kestrel-extract", missing.c_str()}, 1, "Finished, with the failures"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        D88Reader reader;
        WorkBuffer buffer{};
        timesWaited = 0;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = runExtraction(static_cast<int>(c.argv.size()), c.argv.data(), reader, buffer,
                                         OwnConsole{platform::ConsoleFacts{true, true, true}, noteWait});
        const std::string out = testing::internal::GetCapturedStdout();
        (void)testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        // A failed run waits too: both cases return 1 and still wait once.
        EXPECT_EQ(timesWaited, 1);
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
    }
}
