#include "extract/extract_run.h"

#include <cstdio>

#include "kestrel/disk_labels.h"
#include "kestrel/extraction_plans.h"
#include "extract/file_output.h"
#include "extract/messages.h"

namespace {

int usage(int argc, const char* const* argv)
{
    const char* invokedAs = argc > 0 && argv[0] != nullptr ? argv[0] : messages::toolName;
    std::fprintf(stderr, messages::usage, invokedAs);
    return exitFailure;
}

// Returns false when one of the plan's regions cannot be read at all.
bool runPlan(ExtractionRun& run, const ExtractionPlan& plan)
{
    // A file cut that reads nothing is left unwritten, and the plan goes on.
    for (const FileCut& cut : plan.cuts) {
        cutFile(run, cut.name, cut.start, cut.skip, cut.size);
    }
    for (const MusRegion& region : plan.musRegions) {
        if (readIntoWorkBuffer(run, region.start, region.length) == 0) {
            return false;
        }
        extractMusFiles(run, region.nameFormat, region.firstNumber, region.entryCount);
    }
    return true;
}

}  // namespace

int runExtraction(int argc, const char* const* argv, D88Reader& reader, WorkBuffer& workBuffer)
{
    if (argc != 2) {
        return usage(argc, argv);
    }
    if (!reader.open(argv[1])) {
        std::fputs(messages::cannotOpen, stderr);
        return exitFailure;
    }

    ExtractionRun run{reader, workBuffer};
    bool dataDiskDone = false;
    const int images = reader.imageCount();
    for (int image = 0; image < images; ++image) {
        reader.selectImage(image);
        reader.setSectorRange(firstSectorOfSide, lastSectorOfSide);
        readIntoWorkBuffer(run, labelSector, labelSectorLength);

        const DiskKind kind = recogniseDisk(workBuffer.data());
        if (kind == DiskKind::master) {
            std::fputs(messages::masterRecognised, stdout);
            if (!runPlan(run, masterPlan)) {
                return exitFailure;
            }
        } else if (kind == DiskKind::data || kind == DiskKind::user) {
            std::fputs(kind == DiskKind::data ? messages::dataRecognised : messages::userRecognised, stdout);
            if (dataDiskDone) {
                continue;
            }
            if (!runPlan(run, dataPlan)) {
                return exitFailure;
            }
            dataDiskDone = true;
        }
    }
    return run.writeFailed ? exitFailure : exitSuccess;
}
