// Preloaded into a tool under test (a build without the address sanitizer,
// whose allocator this would bypass), this makes the first allocation
// (malloc) after the create of a hidden temporary file fail, as under a
// tight limit on memory: what the tool does with a file half made. With
// ALLOCATION_FAULT_STICKY set, every allocation from then on fails too, as
// when the limit is reached for good: what the tool does to the end.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

using OpenFunction = int (*)(const char*, int, ...);

bool failNextAllocation = false;
bool failForGood = false;

int openWatched(const char* function, const char* path, int flags, mode_t mode)
{
    const auto realOpen = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, function));
    const int opened = realOpen(path, flags, mode);
    if (opened >= 0 && (flags & O_CREAT) != 0 && std::strstr(path, ".kestrel-") != nullptr) {
        failNextAllocation = true;
        failForGood = std::getenv("ALLOCATION_FAULT_STICKY") != nullptr;
    }
    return opened;
}

mode_t modeArgument(int flags, va_list arguments)
{
    return (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

}  // namespace

// glibc's own allocator, which dlsym would need memory to find.
extern "C" void* __libc_malloc(std::size_t size);  // NOLINT(bugprone-reserved-identifier)

extern "C" void* malloc(std::size_t size)
{
    if (failNextAllocation) {
        failNextAllocation = failForGood;
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

extern "C" int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openWatched("open", path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openWatched("open64", path, flags, mode);
}
