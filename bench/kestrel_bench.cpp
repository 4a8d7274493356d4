// Times kestrel-extract, kestrel-inspect, kestrel-inspect --check and
// kestrel-inspect --sectors on files it writes itself: 64 whole master
// disks (the ordinary job), the long-track file, whose 64 images all walk
// one track of 65,535 records, a variant of it in which every track starts
// at a record of its own, and the crafted files of the test kit (the dense
// ones 64 MiB each, timed once where a run takes over a second). Each run
// starts in an empty folder with its output discarded; the best wall time
// and the largest peak resident size of the runs are printed, one line per
// case, with the time as a multiple of the same command's on the ordinary
// file ("x ordinary") and that multiple scaled by the sizes ("per byte").
// A run that takes longer than a minute is stopped and shown as such. A
// last line times kestrel-extract on the 64 masters in a folder that holds
// their 22 files already, which it replaces (and syncs) one by one.
// Last, kestrel-extract on 200 small D88 files (a master and a data disk
// each): once in one call, each into a folder of its own, and once in 200
// calls, one a file.
// Then kestrel-inspect beside sha1sum on the 64 master disks, and on 2,000
// small D88 files in one call and in 2,000 calls.
//
//   kestrel-bench EXTRACT INSPECT FOLDER [RUNS]
//   kestrel-bench --write-only FOLDER
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/timed_run.h"
#include "testkit/crafted_files.h"
#include "testkit/kestrel_disks.h"
#include "testkit/long_track_file.h"

namespace {

constexpr char benchName[] = "kestrel-bench";

struct Input {
    const char* name;
    d88test::Bytes (*make)();
};

const Input fixedInputs[] = {
    {"masters64.d88", [] { return d88test::masterDisksFile(64); }},
    {"long-track.d88", [] { return d88test::longTrackFile(65535, 64); }},
    // The same records, but each track entry starts one record further on:
    // no two tracks share a walk.
    {"long-track-staggered.d88", [] { return d88test::longTrackFile(65535, 64, 1); }},
};

struct NamedInput {
    std::string name;
    std::function<d88test::Bytes()> make;
};

std::vector<NamedInput> allInputs()
{
    std::vector<NamedInput> inputs;
    for (const Input& input : fixedInputs) {
        inputs.push_back({input.name, input.make});
    }
    for (const d88test::CraftedFile& crafted : d88test::craftedFiles()) {
        inputs.push_back({crafted.name, [make = crafted.make] { return make(64); }});
    }
    return inputs;
}

// The small D88 files of the many-files rows.
constexpr int manyFiles = 200;
constexpr char manyFolder[] = "many";

d88test::Bytes smallSet()
{
    using namespace d88test;
    return d88Of({masterDisk(sampleProg(), sampleMasterFiles(), Layout::usedSectorsOnly),
                  dataDisk(sampleDataFiles(), dataLabelText, Layout::usedSectorsOnly)});
}

std::string manyName(int k)
{
    return "set" + std::to_string(k) + ".d88";
}

// Writes the inputs from a child process: a spawned tool's peak resident
// size counts that of the process it was spawned from, which must stay
// small.
bool writeInputs(const std::filesystem::path& folder)
{
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return false;
    }
    if (child == 0) {
        try {
            for (const NamedInput& input : allInputs()) {
                d88test::writeFileBytes((folder / input.name).string(), input.make());
            }
            std::filesystem::create_directories(folder / manyFolder);
            const d88test::Bytes small = smallSet();
            for (int k = 0; k < manyFiles; ++k) {
                d88test::writeFileBytes((folder / manyFolder / manyName(k)).string(), small);
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "kestrel-bench: %s\n", error.what());
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Beside the rows above: kestrel-inspect against sha1sum on the same file
// (both read every byte once), and on a folder of small D88 files, one call
// for all of them against one call for each.
constexpr int smallFiles = 2000;

Timing bestOf(const std::vector<std::string>& argv, const std::string& folder, int runs)
{
    Timing out{1e300, 0, 0};
    for (int run = 0; run < runs; ++run) {
        const Timing t = runOnce(argv, folder, benchName);
        out.seconds = t.seconds < out.seconds ? t.seconds : out.seconds;
        out.peakKiB = t.peakKiB > out.peakKiB ? t.peakKiB : out.peakKiB;
        out.status = t.status;
    }
    return out;
}

void printRow(const char* tool, const std::string& input, double megabytes, const Timing& t)
{
    std::printf("%-16s %-25s %6.1fM %10.3f %10ld %6d\n", tool, input.c_str(), megabytes, t.seconds, t.peakKiB,
                t.status);
    std::fflush(stdout);
}

void collectionRows(const std::string& inspect, const std::filesystem::path& folder, const std::string& scratch,
                    int runs)
{
    const std::string masters = (folder / "masters64.d88").string();
    const double mastersSize = static_cast<double>(std::filesystem::file_size(masters)) / 1e6;
    const std::string sha1sum = "/usr/bin/sha1sum";
    if (std::filesystem::exists(sha1sum)) {
        printRow("sha1sum", "masters64.d88", mastersSize, bestOf({sha1sum, masters}, scratch, runs));
    }
    printRow("kestrel-inspect", "masters64.d88 --json", mastersSize, bestOf({inspect, "--json", masters}, scratch, runs));

    const std::filesystem::path many = folder / "small";
    std::filesystem::create_directories(many);
    const d88test::Bytes small =
        d88test::d88Of({d88test::dataDisk(d88test::sampleDataFiles(), d88test::dataLabelText,
                                          d88test::Layout::usedSectorsOnly)});
    std::vector<std::string> all{inspect};
    for (int i = 0; i < smallFiles; ++i) {
        const std::string path = (many / ("disk" + std::to_string(i) + ".d88")).string();
        if (!std::filesystem::exists(path)) {
            d88test::writeFileBytes(path, small);
        }
        all.push_back(path);
    }
    const double allSize = static_cast<double>(small.size()) * smallFiles / 1e6;
    printRow("kestrel-inspect", "2000 small, one call", allSize, bestOf(all, scratch, runs));
    Timing separate{0, 0, 0};
    for (std::size_t i = 1; i < all.size(); ++i) {
        const Timing t = runOnce({inspect, all[i]}, scratch, benchName);
        separate.seconds += t.seconds;
        separate.peakKiB = t.peakKiB > separate.peakKiB ? t.peakKiB : separate.peakKiB;
        separate.status = t.status > separate.status ? t.status : separate.status;
    }
    printRow("kestrel-inspect", "2000 small, 2000 calls", allSize, separate);
}

int usage()
{
    std::fputs("Usage: kestrel-bench EXTRACT INSPECT FOLDER [RUNS]\n"
               "       kestrel-bench --write-only FOLDER\n",
               stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool writeOnly = argc == 3 && std::string(argv[1]) == "--write-only";
    if (!writeOnly && argc != 4 && argc != 5) {
        return usage();
    }
    const std::filesystem::path folder = std::filesystem::absolute(writeOnly ? argv[2] : argv[3]);
    const int runs = argc == 5 ? std::atoi(argv[4]) : 3;
    if (runs < 1) {
        return usage();
    }
    try {
        std::filesystem::create_directories(folder);
        if (!writeInputs(folder)) {
            return 1;
        }
        if (writeOnly) {
            return 0;
        }
        const std::string extract = std::filesystem::absolute(argv[1]).string();
        const std::string inspect = std::filesystem::absolute(argv[2]).string();
        const std::filesystem::path scratch = folder / "run";
        struct Command {
            const char* label;
            std::vector<std::string> argv;
        };
        const std::vector<Command> commands = {
            {"extract", {extract}},
            {"inspect", {inspect}},
            {"inspect --check", {inspect, "--check"}},
            {"inspect --sectors", {inspect, "--sectors"}},
        };
        std::printf("%-18s %-25s %7s %9s %9s %9s %9s %6s\n", "command", "input", "bytes", "seconds", "x ordinary",
                    "per byte", "peak KiB", "status");
        std::vector<double> ordinary(commands.size(), 0.0);
        double ordinaryBytes = 0.0;
        for (const NamedInput& input : allInputs()) {
            const std::string file = (folder / input.name).string();
            const auto bytes = static_cast<double>(std::filesystem::file_size(file));
            if (ordinaryBytes == 0.0) {
                ordinaryBytes = bytes;  // the first input is the ordinary one
            }
            for (std::size_t c = 0; c < commands.size(); ++c) {
                Timing best{1e300, 0, 0};
                for (int run = 0; run < runs; ++run) {
                    std::filesystem::remove_all(scratch);
                    std::filesystem::create_directory(scratch);
                    std::vector<std::string> command = commands[c].argv;
                    command.push_back(file);
                    const Timing t = runOnce(command, scratch.string(), benchName);
                    best.seconds = t.seconds < best.seconds ? t.seconds : best.seconds;
                    best.peakKiB = t.peakKiB > best.peakKiB ? t.peakKiB : best.peakKiB;
                    best.status = t.status;
                    // A run of more than a second is timed once: its noise
                    // is small beside it, and the dense files' rows would
                    // take the benchmark past a minute.
                    if (t.seconds > runLimitSeconds || t.seconds > 1.0) {
                        break;
                    }
                }
                if (ordinary[c] == 0.0) {
                    ordinary[c] = best.seconds;
                }
                const double times = best.seconds / ordinary[c];
                std::printf("%-18s %-25s %6.1fM %9.3f %9.1fx %8.1fx %9ld %6d%s\n", commands[c].label,
                            input.name.c_str(), bytes / 1e6, best.seconds, times, times * ordinaryBytes / bytes,
                            best.peakKiB, best.status, best.seconds > runLimitSeconds ? " stopped" : "");
                std::fflush(stdout);
            }
        }
        // Over the files: each run's folder holds what an untimed run wrote.
        const std::string masters = (folder / fixedInputs[0].name).string();
        Timing best{1e300, 0, 0};
        for (int run = 0; run < runs; ++run) {
            std::filesystem::remove_all(scratch);
            std::filesystem::create_directory(scratch);
            (void)runOnce({extract, masters}, scratch.string(), benchName);
            const Timing t = runOnce({extract, masters}, scratch.string(), benchName);
            best.seconds = t.seconds < best.seconds ? t.seconds : best.seconds;
            best.peakKiB = t.peakKiB > best.peakKiB ? t.peakKiB : best.peakKiB;
            best.status = t.status;
        }
        std::printf("%-18s %-25s %6.1fM %9.3f %9.1fx %8.1fx %9ld %6d\n", "extract", "masters64.d88 over files",
                    static_cast<double>(std::filesystem::file_size(masters)) / 1e6, best.seconds,
                    best.seconds / ordinary[0], best.seconds / ordinary[0], best.peakKiB, best.status);
        // The many-files rows: the best of `runs` for each way.
        std::vector<std::string> oneCall{extract, "-C", "out"};
        for (int k = 0; k < manyFiles; ++k) {
            oneCall.push_back((folder / manyFolder / manyName(k)).string());
        }
        const double many =
            static_cast<double>(manyFiles) * static_cast<double>(std::filesystem::file_size(folder / manyFolder / manyName(0)));
        Timing bestOne{1e300, 0, 0};
        Timing bestSeparate{1e300, 0, 0};
        for (int run = 0; run < runs; ++run) {
            std::filesystem::remove_all(scratch);
            std::filesystem::create_directory(scratch);
            const Timing one = runOnce(oneCall, scratch.string(), benchName);
            bestOne.seconds = std::min(bestOne.seconds, one.seconds);
            bestOne.peakKiB = std::max(bestOne.peakKiB, one.peakKiB);
            bestOne.status = std::max(bestOne.status, one.status);
            std::filesystem::remove_all(scratch);
            Timing separate{0, 0, 0};
            for (int k = 0; k < manyFiles; ++k) {
                const std::filesystem::path into = scratch / std::to_string(k);
                std::filesystem::create_directories(into);
                const Timing each = runOnce({extract, (folder / manyFolder / manyName(k)).string()}, into.string(), benchName);
                separate.seconds += each.seconds;
                separate.peakKiB = std::max(separate.peakKiB, each.peakKiB);
                separate.status = std::max(separate.status, each.status);
            }
            bestSeparate.seconds = std::min(bestSeparate.seconds, separate.seconds);
            bestSeparate.peakKiB = std::max(bestSeparate.peakKiB, separate.peakKiB);
            bestSeparate.status = std::max(bestSeparate.status, separate.status);
        }
        const std::string name = std::filesystem::path(extract).filename().string();
        std::printf("%-16s %-25s %6.1fM %10.3f %10ld %6d\n", name.c_str(), "200 files, one call", many / 1e6,
                    bestOne.seconds, bestOne.peakKiB, bestOne.status);
        std::printf("%-16s %-25s %6.1fM %10.3f %10ld %6d\n", name.c_str(), "200 files, 200 calls", many / 1e6,
                    bestSeparate.seconds, bestSeparate.peakKiB, bestSeparate.status);
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directory(scratch);
        collectionRows(inspect, folder, scratch.string(), runs);
        std::filesystem::remove_all(scratch);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestrel-bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
