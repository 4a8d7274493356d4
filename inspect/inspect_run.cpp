#include "inspect/inspect_run.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "kestrel/command_line.h"
#include "kestrel/exit_status.h"
#include "kestrel/input_check.h"
#include "kestrel/quoted_name.h"
#include "inspect/inspect_report.h"
#include "platform/file_system.h"

namespace {

constexpr const char* toolName = inspectToolName;

constexpr char usage[] = "Usage: %s [--sectors] [--check] DISK.d88\n";

constexpr char help[] =
    "Describes each disk image of a D88 file: its header, which disk of the\n"
    "KESTREL set it is, how far the reads of its plan get, the files that plan\n"
    "writes, what kestrel-extract would do with it, and which of the sectors\n"
    "those reads meet are flagged in the dump (CRC errors, deleted data, ...).\n"
    "\n"
    "  --sectors  also list the sector IDs (C, H, R, N) of every track present\n"
    "  --check    exit with status 2 when a read of a plan meets a flagged sector\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

struct CommandLine {
    const char* path = nullptr;
    bool listSectors = false;
    bool check = false;
    bool help = false;
    bool version = false;
    const char* error = nullptr;  // why the command line is not usable
    const char* errorArgument = nullptr;
};

CommandLine parseCommandLine(int argc, const char* const* argv)
{
    CommandLine line;
    bool optionsEnded = false;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const char* argument = argv[i];
        if (!optionsEnded && is(argument, "--")) {
            optionsEnded = true;
        } else if (!optionsEnded && is(argument, "--help")) {
            line.help = true;
            return line;
        } else if (!optionsEnded && is(argument, "--version")) {
            line.version = true;
            return line;
        } else if (!optionsEnded && is(argument, "--sectors")) {
            line.listSectors = true;
        } else if (!optionsEnded && is(argument, "--check")) {
            line.check = true;
        } else if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
            line.error = "unknown option";
            line.errorArgument = argument;
            return line;
        } else if (line.path != nullptr) {
            line.error = "more than one D88 file given";
            return line;
        } else {
            line.path = argument;
        }
    }
    if (line.path == nullptr) {
        line.error = "no D88 file given";
    }
    return line;
}

}  // namespace

int runInspection(int argc, const char* const* argv, D88Reader& reader, WorkBuffer& workBuffer, std::FILE* out,
                  std::FILE* err)
{
    const char* invokedAs = argc > 0 && argv[0] != nullptr ? argv[0] : toolName;
    const CommandLine line = parseCommandLine(argc, argv);
    if (line.help || line.version) {
        if (line.help) {
            std::fprintf(out, usage, QuotedName{invokedAs}.text());
            std::fputs(help, out);
        } else {
            printVersion(out, toolName);
        }
        return exitSuccess;
    }
    if (line.error != nullptr) {
        std::fprintf(err, "%s: %s", toolName, line.error);
        if (line.errorArgument != nullptr) {
            std::fprintf(err, " %s", QuotedName{line.errorArgument}.text());
        }
        std::fputc('\n', err);
        std::fprintf(err, usage, QuotedName{invokedAs}.text());
        return exitFailure;
    }

    // Taken before the open, so that a file put in its place meanwhile
    // shows as a change at the end.
    const platform::FileSnapshot input = platform::snapshotFile(line.path);
    if (!reader.open(line.path)) {
        const int error = reader.openError();
        if (error == ENOMEM) {
            reportOutOfMemory(toolName, line.path, out, err);
            return exitFailure;
        }
        std::fprintf(err, "%s: cannot read %s", toolName, QuotedName{line.path}.text());
        if (error != 0) {
            std::fprintf(err, ": %s", std::strerror(error));
        }
        std::fputc('\n', err);
        return exitFailure;
    }
    ExtractionRun run{reader, workBuffer};
    run.input = input;
    ReportSummary summary{};
    // The report keeps what it found of each image in containers; a run that
    // finds no memory for them says so.
    try {
        summary = reportImages(run, line.listSectors, out);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory(toolName, line.path, out, err);
        return exitFailure;
    }
    if (!finishReading(run, toolName, line.path, out, err)) {
        return exitFailure;
    }
    return line.check && summary.flaggedSectorMet ? exitFlagged : exitSuccess;
}
