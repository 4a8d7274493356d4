#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/scratch_folder.h"

// Runs built executables the way a user would, in a folder of their own,
// and keeps what they print.
namespace d88test {

// A path's name as UTF-8, as the tools take and print names on Windows
// and as they stand on POSIX.
std::string utf8Name(const std::filesystem::path& path);

struct ProcessResult {
    int status;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

// Runs `program` with argv[0] = `argv0` and then `args`, in `workDir`,
// with no standard input. The arguments are UTF-8, given to a Windows
// program as the UTF-16 command line.
ProcessResult runProcess(const std::string& program, const std::string& argv0,
                         const std::vector<std::string>& args, const std::filesystem::path& workDir);

// How the program is run beyond its arguments and folder.
struct RunOptions {
    // Where permissions must hold: root passes every permission check, so
    // as root the program runs as the user "nobody".
    bool unprivileged = false;
    // The largest file the program may write, in bytes (RLIMIT_FSIZE); 0: no limit.
    std::uint64_t fileSizeLimit = 0;
    // The most address space the program may take, in bytes (RLIMIT_AS); 0: no limit.
    std::uint64_t memoryLimit = 0;
    // The umask the program starts with; -1: the test's own.
    int umask = -1;
    // Started without a standard output, as a shell's `>&-` leaves it.
    bool closedStandardOutput = false;
    // NAME=VALUE settings added to the environment the program inherits.
    std::vector<std::string> environment;
    // A file the program reads as its standard input; none: an empty one.
    std::filesystem::path standardInput;
};

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workDir, const RunOptions& options);

// A program started and not yet waited for, so that several can run at once.
class StartedProcess {
public:
    StartedProcess(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& workDir, const RunOptions& options = {});
    ~StartedProcess();
    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;

    ProcessResult wait();

private:
    static constexpr std::intptr_t noChild = -1;
    ScratchDir capture_;
    // The child's process ID on POSIX, its process handle on Windows.
    std::intptr_t child_ = noChild;
};

// The same with argv[0] the program's path.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workDir);

// Which of the program's standard output and error is a terminal (a
// pseudo-terminal the test reads); the other goes to a file as above.
enum class TerminalStreams { output, error, both };

// Runs the program with `terminal` on a pseudo-terminal that passes its
// bytes as they are (no CR added), with `environment` (NAME=VALUE) added.
// With `both`, what the terminal got is in `out`. POSIX only: throws
// std::logic_error elsewhere, where the test skips itself.
ProcessResult runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& workDir, TerminalStreams terminal,
                            const std::vector<std::string>& environment = {});

}  // namespace d88test
