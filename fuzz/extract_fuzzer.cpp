// Runs the whole tool on each fuzz input, as `kestrel-extract input.d88`,
// writing its files into a scratch folder. Every input starts from the
// state a fresh process has: a new reader, a zeroed work buffer and an
// empty output folder. What the run did must be what kestrel-inspect
// foretells for the same input: its status (1 where an image says the run
// stops, or the file cannot be read whole; else 0) and the names and sizes
// of the files it leaves.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/extractor_forecast.h"
#include "fuzz/fuzz_input_file.h"
#include "inspect/crc32.h"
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
#ifdef _WIN32
        const char* const nowhere = "NUL";
#else
        const char* const nowhere = "/dev/null";
#endif
        if (std::freopen(nowhere, "w", stdout) == nullptr) {
            std::abort();
        }
        return path;
    }();
    return folder;
}

// The files the run left, each with its size and the CRC-32 of its bytes,
// or with none where the forecast gives none.
std::map<std::string, ForetoldFile> filesIn(const std::filesystem::path& folder,
                                            const std::map<std::string, ForetoldFile>& foretold)
{
    std::map<std::string, ForetoldFile> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        ForetoldFile& file = files[name];
        file.size = static_cast<long long>(entry.file_size());
        const auto there = foretold.find(name);
        if (there != foretold.end() && !there->second.crc32.empty() && there->second.size == file.size) {
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size));
            std::ifstream in(entry.path(), std::ios::binary);
            in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            char crc[16];
            std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(continueCrc32(0, bytes.data(), bytes.size())));
            file.crc32 = crc;
        }
    }
    return files;
}

void expectForecast(int status, const std::map<std::string, ForetoldFile>& files, const ExtractorForecast& forecast)
{
    const int foretold = forecast.readWhole && !forecast.stops ? exitSuccess : exitFailure;
    // A file that cannot be read whole ends both runs early, perhaps at
    // different places; the status is all that is foretold then.
    if (status == foretold && (!forecast.readWhole || files == forecast.files)) {
        return;
    }
    std::fprintf(stderr, "kestrel-extract: status %d, kestrel-inspect foretold %d\n", status, foretold);
    for (const auto& [name, file] : files) {
        std::fprintf(stderr, "written: %s, %lld bytes, crc32 %s\n", name.c_str(), file.size, file.crc32.c_str());
    }
    for (const auto& [name, file] : forecast.files) {
        std::fprintf(stderr, "foretold: %s, %lld bytes, crc32 %s\n", name.c_str(), file.size, file.crc32.c_str());
    }
    std::abort();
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
    std::error_code error;
    const std::filesystem::path startFolder = std::filesystem::current_path(error);
    if (error) {
        std::abort();
    }
    std::filesystem::current_path(folder, error);
    if (error) {
        std::abort();
    }
    const int status = runExtraction(2, argv, reader, workBuffer);
    std::filesystem::current_path(startFolder, error);
    if (error) {
        std::abort();
    }
    const ExtractorForecast forecast = forecastExtraction(path, fuzzScratchFolder() + "/report.txt");
    expectForecast(status, filesIn(folder, forecast.files), forecast);
    return 0;
}
