#include "extract/extract_run.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "extract/file_output.h"
#include "extract/messages.h"
#include "kestrel/command_line.h"
#include "kestrel/input_check.h"
#include "kestrel/plan_walk.h"
#include "kestrel/quoted_name.h"
#include "kestrel/recognised_disks.h"
#include "kestrel/run_rules.h"
#include "platform/file_system.h"
#include "platform/standard_output.h"

namespace {

int usage(int argc, const char* const* argv)
{
    const char* invokedAs = argc > 0 && argv[0] != nullptr ? argv[0] : messages::toolName;
    std::fprintf(stderr, messages::usage, QuotedName{invokedAs}.text());
    return exitFailure;
}

// `--help` and `--version` on standard output; whether they reached it is
// checked at exit, as for every run.
void printInfo(const char* invokedAs, bool help)
{
    if (help) {
        std::printf(messages::usage, QuotedName{invokedAs}.text());
        std::fputs(messages::help, stdout);
    } else {
        printVersion(stdout, messages::toolName);
    }
}

// The extractor's side of a plan walk: every piece read becomes a file.
class FileWriter final : public PlanSink {
public:
    explicit FileWriter(ExtractionRun& run) : run_(run) {}

    void cutRead(const FileCut& cut) override
    {
        writeFile(run_, cut.name, run_.workBuffer.data() + cut.skip, cut.size);
    }
    void cutUnread(const FileCut&) override {}
    void musFile(const MusRegion&, const char* name, const MusDirectoryEntry& entry) override
    {
        writeFile(run_, name, run_.workBuffer.data() + entry.offset, entry.size);
    }
    void regionUnread(const MusRegion&) override {}

private:
    ExtractionRun& run_;
};

// Visits the images of the open D88 file in order; returns the exit status.
int extractImages(ExtractionRun& run)
{
    D88Reader& reader = run.reader;
    FileWriter writer{run};
    RunRules rules;
    const int images = reader.imageCount();
    for (int image = 0; image < images; ++image) {
        reader.selectImage(image);
        reader.setSectorRange(firstSectorOfSide, lastSectorOfSide);
        readIntoWorkBuffer(run, labelSector, labelSectorLength);
        if (run.readFailed) {
            return exitFailure;
        }

        const RecognisedDisk* disk = recogniseDisk(run.workBuffer.data());
        const DiskKind kind = disk != nullptr ? disk->kind : DiskKind::none;
        const ImageAction action = rules.decide(kind);
        if (action == ImageAction::passOver || disk == nullptr) {
            continue;
        }
        std::fputs(disk->announcement, stdout);
        noteOutputFailure(stdout);
        if (action == ImageAction::announceOnly) {
            continue;
        }
        // A read that fails yields nothing, so the walk ends at the next
        // region at the latest, and nothing after the failure is written.
        const bool completed = walkPlan(run, disk->plan, writer) == nullptr;
        if (run.readFailed || rules.planRan(kind, completed) == ImageAction::stopRun) {
            return exitFailure;
        }
    }
    return run.writeFailed ? exitFailure : exitSuccess;
}

}  // namespace

int runExtraction(int argc, const char* const* argv, D88Reader& reader, WorkBuffer& workBuffer)
{
    if (argc != 2) {
        return usage(argc, argv);
    }
    // Only as the one argument; a D88 file of that name is given as ./--help.
    if (is(argv[1], "--help") || is(argv[1], "--version")) {
        printInfo(argv[0] != nullptr ? argv[0] : messages::toolName, is(argv[1], "--help"));
        return exitSuccess;
    }
    const char* path = argv[1];
    // Taken before the open, so that a file put in its place meanwhile
    // shows as a change at the end.
    const platform::FileSnapshot input = platform::snapshotFile(path);
    if (!reader.open(path)) {
        if (reader.openError() == ENOMEM) {
            reportOutOfMemory(messages::toolName, path, stdout, stderr);
        } else {
            std::fputs(messages::cannotOpen, stderr);
        }
        return exitFailure;
    }
    ExtractionRun run{reader, workBuffer};
    run.input = input;
    int status = exitFailure;
    // Nothing in the run allocates today; should it, running out is said as such.
    try {
        status = extractImages(run);
    } catch (const std::bad_alloc&) {
        (void)outputFoldersSynced();
        reportOutOfMemory(messages::toolName, path, stdout, stderr);
        return exitFailure;
    }
    if (!outputFoldersSynced()) {
        status = exitFailure;
    }
    return finishReading(run, messages::toolName, path, stdout, stderr) ? status : exitFailure;
}
