// Runs kestrel-inspect with --check on each fuzz input, as text or (for an
// input of odd length) as JSON, from a fresh reader and a zeroed work
// buffer every time, and holds its status to what its report and errors
// say; a JSON report must parse. Inputs of up
// to 64 KiB are run with --sectors too: the listing has a line for every
// track of every image, each naming every record, so on a larger input (one
// long track that every image points at, say) it alone would take longer
// than any sensible timeout, however fast the reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_input_file.h"
#include "reader/d88_reader.h"
#include "kestrel/exit_status.h"
#include "inspect/inspect_run.h"
#include "kestrel/work_buffer.h"

namespace {

WorkBuffer workBuffer;

constexpr std::size_t largestListedInput = 65536;

std::FILE* openScratchFile(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    return file;
}

std::string closeAndRead(std::FILE* file, const std::string& path)
{
    if (std::fclose(file) != 0) {
        std::abort();
    }
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the report and the errors say must be what the status says: 1 with
// an error line, 2 (with --check) with an image whose check found flagged
// sectors or a file that is not D88, else 0; and nothing on the standard
// error but for 1. A JSON report must parse, and name the same status.
void expectStatusAsReported(int status, const std::string& report, const std::string& errors, bool json)
{
    if (json) {
        const nlohmann::json document = nlohmann::json::parse(report, nullptr, false);
        if (document.is_discarded() || !document.contains("status") || document["status"] != status
            || (status == exitFailure) != !errors.empty()) {
            std::fprintf(stderr, "kestrel-inspect: status %d, JSON report:\n%s\n%s", status, report.c_str(),
                         errors.c_str());
            std::abort();
        }
        return;
    }
    // "image N: check: K flagged sectors, ..." against "... check: clean, ...".
    constexpr char checkLine[] = ": check: ";
    bool flagged = false;
    for (std::size_t at = report.find(checkLine); at != std::string::npos; at = report.find(checkLine, at + 1)) {
        const std::size_t verdict = at + sizeof checkLine - 1;
        flagged = flagged || (verdict < report.size() && report[verdict] >= '1' && report[verdict] <= '9');
    }
    flagged = flagged || report.find(": not a D88 file: ") != std::string::npos;
    const int said = !errors.empty() ? exitFailure : (flagged ? exitFlagged : exitSuccess);
    if (status != said) {
        std::fprintf(stderr, "kestrel-inspect: status %d where its report and errors say %d\n%s", status, said,
                     errors.c_str());
        std::abort();
    }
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
    const bool json = size % 2 == 1;
    const char* const form = json ? "--json" : "--check";
    const char* const withSectors[] = {"kestrel-inspect", "--sectors", "--check", form, path.c_str(), nullptr};
    const char* const withoutSectors[] = {"kestrel-inspect", "--check", form, path.c_str(), nullptr};
    const std::string reportPath = fuzzScratchFolder() + "/report.txt";
    const std::string errorsPath = fuzzScratchFolder() + "/errors.txt";
    std::FILE* report = openScratchFile(reportPath);
    std::FILE* errors = openScratchFile(errorsPath);
    const int status = listSectors ? runInspection(5, withSectors, reader, workBuffer, report, errors)
                                   : runInspection(4, withoutSectors, reader, workBuffer, report, errors);
    expectStatusAsReported(status, closeAndRead(report, reportPath), closeAndRead(errors, errorsPath), json);
    return 0;
}
