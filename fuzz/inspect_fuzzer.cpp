// Runs kestrel-inspect with --sectors --check on each fuzz input, from a
// fresh reader and a zeroed work buffer every time; the report is discarded.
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

std::FILE* discard()
{
    static std::FILE* sink = std::fopen("/dev/null", "w");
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
    const char* const argv[] = {"kestrel-inspect", "--sectors", "--check", path.c_str(), nullptr};
    const int status = runInspection(4, argv, reader, workBuffer, discard(), discard());
    // 2: --check found a flagged sector in what a plan reads.
    if (status != exitSuccess && status != exitFailure && status != 2) {
        std::abort();
    }
    return 0;
}
