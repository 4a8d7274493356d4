#include "extract/file_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "extract/messages.h"

namespace {

void reportWriteFailure(const char* name, int error)
{
    // Keep the report after the "cutting" line it belongs to.
    std::fflush(stdout);
    std::fprintf(stderr, messages::cannotWrite, messages::toolName, name, std::strerror(error));
}

}  // namespace

bool writeFile(ExtractionRun& run, const char* name, const std::uint8_t* data, int size)
{
    std::printf(messages::cutting, name);
    std::FILE* out = std::fopen(name, "wb");
    if (out == nullptr) {
        reportWriteFailure(name, errno);
        run.writeFailed = true;
        return false;
    }
    const auto wanted = static_cast<std::size_t>(size);
    bool written = std::fwrite(data, 1, wanted, out) == wanted;
    int error = errno;
    // Buffered bytes reach the file only at the close, so its result counts too.
    if (std::fclose(out) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        reportWriteFailure(name, error);
        run.writeFailed = true;
    }
    return written;
}
