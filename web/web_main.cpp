// The page's one way into the tools: `kestrel-web TOOL ARGUMENT...` runs the
// command-line run of TOOL (kestrel-extract, kestrel-inspect or
// kestrel-store) on the arguments, with TOOL as the name it was called by. The page makes a fresh
// instance of this program for every run, so the reader and the buffer
// below start each run as a new process's do.
#include <clocale>
#include <cstring>

#include "reader/d88_reader.h"
#include "extract/extract_run.h"
#include "inspect/inspect_run.h"
#include "store/store_run.h"
#include "kestrel/exit_status.h"
#include "kestrel/work_buffer.h"
#include "platform/file_system.h"
#include "platform/standard_output.h"

namespace {

D88Reader reader;
WorkBuffer workBuffer{};

}  // namespace

int main(int argc, char** argv)
{
    platform::prepareStandardStreams();
    // Names in messages are quoted by the character set of the locale.
    (void)std::setlocale(LC_CTYPE, "");
    if (argc < 2) {
        return exitFailure;
    }
    const char* tool = argv[1];
    int status = exitFailure;
    // The tool sees its own name as argv[0] and the rest as its arguments.
    if (std::strcmp(tool, "kestrel-extract") == 0) {
        status = runExtraction(argc - 1, argv + 1, reader, workBuffer);
    } else if (std::strcmp(tool, "kestrel-inspect") == 0) {
        status = runInspection(argc - 1, argv + 1, reader, workBuffer, stdout, stderr);
    } else if (std::strcmp(tool, "kestrel-store") == 0) {
        status = runStore(argc - 1, argv + 1, reader, workBuffer);
    } else {
        return exitFailure;
    }
    return finishStandardOutput(tool) ? status : exitFailure;
}
