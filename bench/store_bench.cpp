// Times kestrel-store on two files it writes itself, each ending in a data
// disk that takes the sample set's 22 MUS files: 63 whole master disks
// before it (the ordinary job: a copy of 27 MB with 17 sectors changed),
// and one long track of 65,535 records that the 10,332 track entries of
// the 63 images before it each enter at a record of their own, so that
// the search for entries that reach the region records cannot walk each
// entry's track afresh. Each run writes a new file in an empty folder; the
// best wall time and the largest peak resident size are printed, one line
// per case, as kestrel-bench prints its own.
//
//   kestrel-store-bench STORE FOLDER [RUNS]
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/timed_run.h"
#include "testkit/d88_image_builder.h"
#include "testkit/kestrel_disks.h"
#include "testkit/long_track_file.h"

namespace {

constexpr char benchName[] = "kestrel-store-bench";

using d88test::Bytes;

void putLe16(Bytes& bytes, std::size_t at, unsigned value)
{
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void putLe32(Bytes& bytes, std::size_t at, std::int64_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    putLe16(bytes, at, bits & 0xFFFF);
    putLe16(bytes, at + 2, bits >> 16);
}

// Image 0: one track of `records` bare 16-byte records, each claiming
// them all, which its entries enter at records 0 ... 163; images 1 ... 62:
// bare headers whose entries enter it further on, 164 records an image;
// then the data disk.
Bytes longTrackBeforeDataDisk(int records)
{
    constexpr int headerSize = d88test::ImageBuilder::headerSize;
    constexpr int tracks = d88test::ImageBuilder::trackCount;
    constexpr int bareImages = 62;
    Bytes file(static_cast<std::size_t>(headerSize) + 16 * static_cast<std::size_t>(records), 0);
    putLe32(file, 0x1C, static_cast<std::int64_t>(file.size()));
    for (int k = 0; k < records; ++k) {
        const std::size_t at = headerSize + 16 * static_cast<std::size_t>(k);
        file[at + 2] = static_cast<std::uint8_t>(k);
        putLe16(file, at + 4, static_cast<unsigned>(records));
    }
    const auto recordAt = [&](int k) { return static_cast<std::int64_t>(headerSize) + 16 * k; };
    for (int t = 0; t < tracks; ++t) {
        putLe32(file, 0x20 + 4 * static_cast<std::size_t>(t), recordAt(t));
    }
    for (int image = 1; image <= bareImages; ++image) {
        const std::int64_t base = static_cast<std::int64_t>(file.size());
        file.resize(file.size() + headerSize, 0);
        putLe32(file, static_cast<std::size_t>(base) + 0x1C, headerSize);
        for (int t = 0; t < tracks; ++t) {
            putLe32(file, static_cast<std::size_t>(base) + 0x20 + 4 * static_cast<std::size_t>(t),
                    recordAt(tracks * image + t) - base);
        }
    }
    const Bytes data = d88test::dataDisk(d88test::sampleDataFiles()).build();
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

struct Input {
    const char* name;
    Bytes (*make)();
};

const Input inputs[] = {
    {"masters63-data.d88",
     [] {
         Bytes file = d88test::masterDisksFile(63);
         const Bytes data = d88test::dataDisk(d88test::sampleDataFiles()).build();
         file.insert(file.end(), data.begin(), data.end());
         return file;
     }},
    {"long-track-data.d88", [] { return longTrackBeforeDataDisk(65535); }},
};

// The inputs and the songs, written from a child process, so that the
// spawned tool's peak resident size is its own.
bool writeInputs(const std::filesystem::path& folder)
{
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return false;
    }
    if (child == 0) {
        try {
            for (const Input& input : inputs) {
                d88test::writeFileBytes((folder / input.name).string(), input.make());
            }
            const d88test::MusFiles songs = d88test::sampleDataFiles();
            std::filesystem::create_directories(folder / "songs");
            for (std::size_t k = 0; k < songs.pForm.size() && k < songs.fForm.size(); ++k) {
                const std::string number = (k < 9 ? "0" : "") + std::to_string(k + 1);
                d88test::writeFileBytes((folder / "songs" / ("MUS" + number + "P")).string(), songs.pForm[k]);
                d88test::writeFileBytes((folder / "songs" / ("MUS" + number + "F")).string(), songs.fForm[k]);
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "kestrel-store-bench: %s\n", error.what());
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fputs("Usage: kestrel-store-bench STORE FOLDER [RUNS]\n", stderr);
        return 1;
    }
    const std::filesystem::path folder = std::filesystem::absolute(argv[2]);
    const int runs = argc == 4 ? std::atoi(argv[3]) : 3;
    if (runs < 1) {
        return 1;
    }
    try {
        std::filesystem::create_directories(folder);
        if (!writeInputs(folder)) {
            return 1;
        }
        const std::string store = std::filesystem::absolute(argv[1]).string();
        const std::filesystem::path scratch = folder / "run";
        std::printf("%-16s %-25s %6s %10s %10s %6s\n", "tool", "input", "bytes", "seconds", "peak KiB", "status");
        for (const Input& input : inputs) {
            const std::string file = (folder / input.name).string();
            Timing best{1e300, 0, 0};
            for (int run = 0; run < runs; ++run) {
                std::filesystem::remove_all(scratch);
                std::filesystem::create_directory(scratch);
                const Timing t = runOnce({store, "-o", "out.d88", file, (folder / "songs").string()}, scratch.string(), benchName);
                best.seconds = t.seconds < best.seconds ? t.seconds : best.seconds;
                best.peakKiB = t.peakKiB > best.peakKiB ? t.peakKiB : best.peakKiB;
                best.status = t.status;
            }
            std::printf("%-16s %-25s %6.1fM %10.3f %10ld %6d\n", "kestrel-store", input.name,
                        static_cast<double>(std::filesystem::file_size(file)) / 1e6, best.seconds, best.peakKiB,
                        best.status);
            std::fflush(stdout);
        }
        std::filesystem::remove_all(scratch);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestrel-store-bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
