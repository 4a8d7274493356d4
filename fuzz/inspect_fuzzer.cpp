// Runs kestrel-inspect with --check on each fuzz input, from a fresh reader
// and a zeroed work buffer every time; the report is discarded. Inputs of up
// to 64 KiB are run with --sectors too: the listing has a line for every
// track of every image, each naming every record, so on a larger input (one
// long track that every image points at, say) it alone would take longer
// than any sensible timeout, however fast the reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_input_file.h"
#include "reader/d88_reader.h"
#include "kestrel/exit_status.h"
#include "inspect/inspect_run.h"
#include "kestrel/work_buffer.h"

namespace {

WorkBuffer workBuffer;

constexpr std::size_t largestListedInput = 65536;

std::FILE* discard()
{
#ifdef _WIN32
    static std::FILE* sink = std::fopen("NUL", "w");
#else
    static std::FILE* sink = std::fopen("/dev/null", "w");
#endif
    if (sink == nullptr) {
        std::abort();
    }
    return sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = writeFuzzInput(data, size);
    if (path.empty()) {
        return 0;
    }
    workBuffer.fill(0);
    D88Reader reader;
    const bool listSectors = size <= largestListedInput;
    const char* const withSectors[] = {"kestrel-inspect", "--sectors", "--check", path.c_str(), nullptr};
    const char* const withoutSectors[] = {"kestrel-inspect", "--check", path.c_str(), nullptr};
    const int status = listSectors ? runInspection(4, withSectors, reader, workBuffer, discard(), discard())
                                   : runInspection(3, withoutSectors, reader, workBuffer, discard(), discard());
    if (status != exitSuccess && status != exitFailure && status != exitFlagged) {
        std::abort();
    }
    return 0;
}
