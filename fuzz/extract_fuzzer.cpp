// Runs the whole tool on each fuzz input, as `kestrel-extract input.d88`,
// writing its files into a scratch folder. Every input starts from the
// state a fresh process has: a new reader, a zeroed work buffer and an
// empty output folder.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_input_file.h"
#include "reader/d88_reader.h"
#include "extract/extract_run.h"
#include "kestrel/work_buffer.h"

namespace {

WorkBuffer workBuffer;

const std::filesystem::path& outputFolder()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path path = std::filesystem::path(fuzzScratchFolder()) / "out";
        std::filesystem::create_directory(path);
        // The progress messages are of no use here.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) {
            std::abort();
        }
        return path;
    }();
    return folder;
}

void emptyFolder(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::filesystem::remove_all(entry.path());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path& folder = outputFolder();
    const std::string path = writeFuzzInput(data, size);
    if (path.empty()) {
        return 0;
    }
    emptyFolder(folder);
    workBuffer.fill(0);
    D88Reader reader;
    const char* const argv[] = {"kestrel-extract", path.c_str(), nullptr};
    // The tool writes into the current folder; the fuzzing engine's own
    // paths may be relative to the folder it was started in.
    const int startFolder = open(".", O_RDONLY | O_DIRECTORY);
    if (startFolder < 0 || chdir(folder.c_str()) != 0) {
        std::abort();
    }
    const int status = runExtraction(2, argv, reader, workBuffer);
    if (fchdir(startFolder) != 0) {
        std::abort();
    }
    close(startFolder);
    if (status != exitSuccess && status != exitFailure) {
        std::abort();
    }
    return 0;
}
