#include "inspect/inspect_run.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "reader/header_judgement.h"
#include "kestrel/command_line.h"
#include "kestrel/exit_status.h"
#include "kestrel/input_check.h"
#include "kestrel/memory_reserve.h"
#include "kestrel/message_output.h"
#include "kestrel/quoted_name.h"
#include "inspect/extractor_state.h"
#include "inspect/inspect_options.h"
#include "inspect/inspect_report.h"
#include "inspect/json_report.h"
#include "inspect/text_report.h"
#include "platform/file_system.h"

namespace {

constexpr const char* toolName = inspectToolName;

constexpr char usage[] = "Usage: %s [--sectors] [--check] [--json] [--encoding=auto|shift_jis|utf-8] [--] D88FILE...\n";

constexpr char help[] =
    "Describes each disk image of each D88 file: its header, its CRC-32 and\n"
    "SHA-1, whether it looks like what D88 writers make, which disk of the\n"
    "KESTREL set it is, how far the reads of its plan get, the files that plan\n"
    "writes with their checksums, what kestrel-extract would do with it, and\n"
    "which of the sectors those reads meet are flagged in the dump (CRC errors,\n"
    "deleted data, ...). Each file's report starts with a line naming it.\n"
    "\n"
    "  --sectors  also list the sector IDs (C, H, R, N) of every track present\n"
    "  --check    exit with status 2 when a read of a plan meets a flagged sector\n"
    "             or a file is not a D88 file\n"
    "  --json     write one JSON document (UTF-8) in place of the text report\n"
    "  --encoding=auto|shift_jis|utf-8\n"
    "             utf-8: show disk names that are Shift_JIS decoded too, beside\n"
    "             their bytes; auto (the default): so on a UTF-8 terminal only\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "A D88FILE of - is the standard input (once). On Windows a console shows the\n"
    "report as text; dropped on kestrel-inspect.exe in Explorer, a D88 file's\n"
    "report stays in the window until Enter is pressed.\n"
    "\n"
    "Exit status: 1 when a file could not be opened or read; else, with --check,\n"
    "2 when a file has a flagged sector in what a plan reads or is not a D88\n"
    "file; else 0.\n"
    "\n"
    "Examples:\n"
    "  kestrel-inspect --check *.d88\n"
    "  kestrel-inspect --json *.d88 > report.json\n";

// What one file's report found that the exit status depends on.
struct FileOutcome {
    bool failed = false;
    bool flagged = false;
    bool notD88 = false;
};

std::string reasonText(int error)
{
    return error != 0 ? std::strerror(error) : "the system gave no reason";
}

// The standard input is copied to a temporary file first, up to the
// largest D88 file the reader can address, and read from there.
constexpr std::uint64_t standardInputLimit = std::uint64_t{1} << 31;

bool isStandardInput(const std::string& path)
{
    return path == "-";
}

// Opens the D88 file `path`, or the standard input for "-": false, with
// the reason in `error` (and `spoolFailed` when the standard input could not
// be copied). `input` and `size` are what is known of it.
bool openInput(const std::string& path, D88Reader& reader, platform::FileSnapshot& input, std::int64_t& size,
               int& error, bool& spoolFailed)
{
    spoolFailed = false;
    if (!isStandardInput(path)) {
        // Taken before the open, so that a file put in its place meanwhile
        // shows as a change at the end.
        input = platform::snapshotFile(path.c_str());
        size = input.size;
        const bool opened = reader.open(path.c_str());
        error = opened ? 0 : reader.openError();
        return opened;
    }
    std::FILE* spooled = platform::spoolStandardInput(standardInputLimit, error);
    if (spooled == nullptr) {
        spoolFailed = true;
        return false;
    }
    const long end = std::fseek(spooled, 0, SEEK_END) == 0 ? std::ftell(spooled) : -1;
    if (end < 0 || std::fseek(spooled, 0, SEEK_SET) != 0) {
        (void)std::fclose(spooled);
        error = EIO;
        return false;
    }
    size = end;
    const bool opened = reader.openStream(spooled);
    error = opened ? 0 : reader.openError();
    return opened;
}

FileOutcome reportFile(const std::string& path, const InspectOptions& options, D88Reader& reader,
                        WorkBuffer& workBuffer, ReportSink& sink, std::FILE* out, std::FILE* err)
{
    FileOutcome outcome;
    platform::FileSnapshot input{};
    std::int64_t fileSize = 0;
    int error = 0;
    bool spoolFailed = false;
    if (!openInput(path, reader, input, fileSize, error, spoolFailed)) {
        if (spoolFailed) {
            const std::string reason = std::string("cannot copy it to a temporary file: ") + reasonText(error);
            std::fprintf(err, "%s: cannot read -: %s\n", toolName, reason.c_str());
            sink.fileFailed(path, "cannot read: " + reason);
            outcome.failed = true;
            return outcome;
        }
        if (error == ENOMEM) {
            reportOutOfMemory(toolName, path.c_str(), out, err);
            sink.fileFailed(path, "out of memory");
            outcome.failed = true;
            return outcome;
        }
        // One line, in one write, as text on a Windows console.
        if (error != 0) {
            printMessage(err, "%s: cannot read %s: %s\n", toolName, QuotedName{path.c_str()}.text(),
                         std::strerror(error));
        } else {
            printMessage(err, "%s: cannot read %s\n", toolName, QuotedName{path.c_str()}.text());
        }
        sink.fileFailed(path, "cannot read: " + reasonText(error));
        outcome.failed = true;
        return outcome;
    }
    // Each file is a run of its own, from a work buffer as fresh as at the
    // start of kestrel-extract.
    workBuffer.fill(0);
    ExtractionRun run{reader, workBuffer};
    run.input = input;
    const int images = reader.imageCount();
    sink.fileStart(path, fileSize, images);

    ExtractorState state;
    std::vector<ImageJudgement> judgements;
    int lastDiskSize = 0;
    for (int image = 0; image < images; ++image) {
        const ImageReport report = reportImage(run, image, fileSize, state);
        sink.image(report, reader, options.listSectors);
        judgements.push_back(report.judgement);
        lastDiskSize = report.diskSize;
        // What that image's report says may rest on bytes the file did not give.
        if (noteReadFailure(run)) {
            break;
        }
    }

    FileEnd end;
    end.notD88Reason = fileNotD88Reason(fileSize, judgements);
    end.d88 = end.notD88Reason.empty();
    if (!run.readFailed) {
        end.findings = judgeFileEnd(reader, fileSize, lastDiskSize);
    }
    const int imagesPastLimit = reader.imagesPastLimit();
    const bool whole = finishReading(run, toolName, path.c_str(), out, err);
    if (run.readFailed) {
        end.error = "cannot read: " + reasonText(run.readError);
    } else if (imagesPastLimit > 0) {
        const bool counted = imagesPastLimit < D88Reader::maxImagesCountedPastLimit;
        end.error = std::to_string(imagesPastLimit) + (counted ? "" : " or more")
            + (imagesPastLimit == 1 ? " image follows the 64th and was not read"
                                    : " images follow the 64th and were not read");
    } else if (!whole) {
        end.error = "changed while it was read";
    }
    reader.close();
    sink.fileEnd(path, end);
    outcome.failed = !whole;
    outcome.flagged = state.anyFlagged;
    outcome.notD88 = !end.d88;
    return outcome;
}

// reportFile, with running out of memory anywhere in it said as such, of
// that file, whose report then ends there.
FileOutcome inspectFile(const std::string& path, const InspectOptions& options, D88Reader& reader,
                        WorkBuffer& workBuffer, ReportSink& sink, std::FILE* out, std::FILE* err)
{
    noteFileBeingRead(path.c_str());
    FileOutcome outcome;
    try {
        outcome = reportFile(path, options, reader, workBuffer, sink, out, err);
    } catch (const std::bad_alloc&) {
        reader.close();
        reportOutOfMemory(toolName, path.c_str(), out, err);
        sink.fileOutOfMemory(path);
        outcome = FileOutcome{};
        outcome.failed = true;
    }
    noteFileBeingRead(nullptr);
    renewMemoryReserve();
    return outcome;
}

// The report the run writes into, for the last words of a run that finds no
// memory left even to end it.
ReportSink* runningReport = nullptr;

// The command line and the report: running out of memory here is said of
// no file, as none is being read.
std::unique_ptr<ReportSink> makeReport(const InspectOptions& options, std::FILE* out)
{
    if (options.json) {
        return std::make_unique<JsonReport>(out, projectVersion());
    }
    // A report read as UTF-8 shows Shift_JIS disk names decoded too.
    return std::make_unique<TextReport>(out, encodingOf(out) == TextEncoding::utf8);
}

}  // namespace

int runInspection(int argc, const char* const* argv, D88Reader& reader, WorkBuffer& workBuffer, std::FILE* out,
                  std::FILE* err)
{
    const char* invokedAs = argc > 0 && argv[0] != nullptr ? argv[0] : toolName;
    InspectOptions options;
    std::unique_ptr<ReportSink> sink;
    // Before any file is read, running out of memory is said of none.
    try {
        options = parseInspectOptions(argc, argv);
        if (options.help) {
            std::fprintf(out, usage, QuotedName{invokedAs}.text());
            std::fputs(help, out);
            return exitSuccess;
        }
        if (options.version) {
            printVersion(out, toolName);
            return exitSuccess;
        }
        if (!options.error.empty()) {
            printMessage(err, "%s: %s\n", toolName, options.error.c_str());
            printMessage(err, usage, QuotedName{invokedAs}.text());
            return exitFailure;
        }
        setUpMessageStreams(options.encoding, isBareCommandLine(argc, argv));
        sink = makeReport(options, out);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory(toolName, nullptr, out, err);
        return exitFailure;
    }
    runningReport = sink.get();
    setLastWordsWithoutMemory([] { runningReport->endWithoutMemory(); });
    bool failed = false;
    bool doubtful = false;
    for (const std::string& path : options.paths) {
        const FileOutcome outcome = inspectFile(path, options, reader, workBuffer, *sink, out, err);
        failed = failed || outcome.failed;
        doubtful = doubtful || (!outcome.failed && (outcome.flagged || outcome.notD88));
    }
    int status = exitSuccess;
    if (failed) {
        status = exitFailure;
    } else if (options.check && doubtful) {
        status = exitFlagged;
    }
    sink->finish(status);
    setLastWordsWithoutMemory(nullptr);
    runningReport = nullptr;
    return status;
}
