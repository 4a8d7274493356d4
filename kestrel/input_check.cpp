#include "kestrel/input_check.h"

#include <cstdio>
#include <cstring>

#include "kestrel/message_output.h"
#include "kestrel/quoted_name.h"
#include "platform/standard_output.h"

namespace {

// The tool's name, the D88 file's path and the system's reason.
constexpr char cannotRead[] = "%s: cannot read %s: %s\n";
constexpr char cannotReadNoReason[] = "%s: cannot read %s\n";
// The tool's name and the D88 file's path.
constexpr char changedWhileRead[] = "%s: %s changed while it was read\n";
// The tool's name, the D88 file's path and how many images it holds past
// the 64 that are read.
constexpr char oneImagePastLimit[] = "%s: %s: 1 image follows the 64th and was not read\n";
constexpr char imagesPastLimit[] = "%s: %s: %d images follow the 64th and were not read\n";
constexpr char manyImagesPastLimit[] = "%s: %s: %d or more images follow the 64th and were not read\n";

void reportImagesPastLimit(int images, const char* toolName, const char* name, std::FILE* err)
{
    if (images == 1) {
        printMessage(err, oneImagePastLimit, toolName, name);
    } else if (images < D88Reader::maxImagesCountedPastLimit) {
        printMessage(err, imagesPastLimit, toolName, name, images);
    } else {
        printMessage(err, manyImagesPastLimit, toolName, name, images);
    }
}

// The tool's name and the D88 file's path; the tool's name.
constexpr char outOfMemory[] = "%s: %s: out of memory\n";
constexpr char outOfMemoryNoFile[] = "%s: out of memory\n";

}  // namespace

void reportOutOfMemory(const char* toolName, const char* path, std::FILE* out, std::FILE* err)
{
    std::fflush(out);
    noteOutputFailure(out);
    // Plain ASCII, printed without the conversion printMessage may allocate for.
    if (path == nullptr) {
        std::fprintf(err, outOfMemoryNoFile, toolName);
    } else {
        std::fprintf(err, outOfMemory, toolName, QuotedName{path}.text());
    }
}

bool noteReadFailure(ExtractionRun& run)
{
    if (!run.readFailed && run.reader.readFailed()) {
        run.readFailed = true;
        run.readError = run.reader.readError();
    }
    return run.readFailed;
}

bool finishReading(const ExtractionRun& run, const char* toolName, const char* path, std::FILE* out, std::FILE* err)
{
    // Keep these after the progress they end.
    std::fflush(out);
    noteOutputFailure(out);
    bool whole = true;
    const QuotedName name{path};
    if (run.readFailed) {
        if (run.readError != 0) {
            printMessage(err, cannotRead, toolName, name.text(), std::strerror(run.readError));
        } else {
            printMessage(err, cannotReadNoReason, toolName, name.text());
        }
        whole = false;
    }
    if (const int images = run.reader.imagesPastLimit(); images > 0) {
        reportImagesPastLimit(images, toolName, name.text(), err);
        whole = false;
    }
    if (run.input.known && platform::snapshotFile(path) != run.input) {
        printMessage(err, changedWhileRead, toolName, name.text());
        whole = false;
    }
    return whole;
}
