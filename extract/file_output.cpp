#include "extract/file_output.h"

#include <cstdio>
#include <cstring>

#include "extract/messages.h"
#include "kestrel/quoted_name.h"
#include "platform/file_system.h"
#include "platform/standard_output.h"

namespace {

void reportWriteFailure(ExtractionRun& run, const char* name, const char* reason)
{
    // Keep the report after the "cutting" line it belongs to.
    std::fflush(stdout);
    noteOutputFailure(stdout);
    std::fprintf(stderr, messages::cannotWrite, messages::toolName, QuotedName{name}.text(), reason);
    run.writeFailed = true;
}

}  // namespace

bool outputFoldersSynced()
{
    const char* folder = nullptr;
    const int error = platform::syncWrittenFolders(folder);
    if (error == 0) {
        return true;
    }
    std::fflush(stdout);
    noteOutputFailure(stdout);
    std::fprintf(stderr, messages::cannotSync, messages::toolName, QuotedName{folder}.text(), std::strerror(error));
    return false;
}

bool writeFile(ExtractionRun& run, const char* name, const std::uint8_t* data, int size)
{
    std::printf(messages::cutting, QuotedName{name}.text());
    noteOutputFailure(stdout);
    if (platform::namesFile(name, run.input)) {
        reportWriteFailure(run, name, messages::isTheInput);
        return false;
    }
    const int error = platform::replaceFile(name, data, static_cast<std::size_t>(size));
    if (error != 0) {
        reportWriteFailure(run, name, std::strerror(error));
        return false;
    }
    return true;
}
