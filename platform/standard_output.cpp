/*
 * Keeps the errno of the first failure noted on standard output, so that the final message can
 * still name it when closing the stream gives no reason.
 */
#include "platform/standard_output.h"

#include <cerrno>
#include <cstring>

#include "platform/file_system.h"

namespace {

int firstOutputFailure = 0;

}  // namespace

void noteOutputFailure(const std::FILE* stream)
{
    // Call this right after the write: the stream's error flag stays set, but later calls may
    // overwrite errno.
    if (stream == stdout && firstOutputFailure == 0 && std::ferror(stdout) != 0) {
        firstOutputFailure = errno != 0 ? errno : platform::unknownReason;
    }
}

bool finishStandardOutput(const char* toolName)
{
    int reason = platform::closeStandardOutput();
    if (reason == 0) {
        return true;
    }
    // The final flush may have found nothing left to write, and so no reason.
    if (reason == platform::unknownReason) {
        reason = firstOutputFailure;
    }
    if (reason == platform::unknownReason || reason == 0) {
        std::fprintf(stderr, "%s: write error\n", toolName);
    } else {
        std::fprintf(stderr, "%s: write error: %s\n", toolName, std::strerror(reason));
    }
    return false;
}
