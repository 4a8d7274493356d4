#include "platform/file_position.h"

#include <cerrno>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace platform {

bool seekFile(std::FILE* file, std::int64_t offset)
{
    if (offset < 0) {
        errno = EINVAL;
        return false;
    }
#ifdef _WIN32
    return _fseeki64(file, offset, SEEK_SET) == 0;
#else
    // A 32-bit system builds with large-file support for this to hold.
    static_assert(sizeof(off_t) == 8, "the build needs 64-bit file offsets");
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

}  // namespace platform
