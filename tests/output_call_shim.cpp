// Preloaded into kestrel-extract under test, this watches and disturbs its
// calls on the files it writes, each as a setting in the environment asks:
//   KESTREL_TEST_CALL_LOG=PATH      appends a line to PATH for each create
//                                   of a hidden temporary file ("create
//                                   MODE", the mode asked for in octal) and
//                                   each fsync ("fsync file", "fsync folder");
//   KESTREL_TEST_REFUSE_CHANGES=N   makes fchmod and fchown fail with errno N,
//                                   as file systems without them do;
//   KESTREL_TEST_FAIL_SYNC=file|folder makes each fsync of a file, or of a
//                                   folder, fail with EIO, as a failing disk
//                                   does;
//   KESTREL_TEST_PAUSE_AT_WRITE=W:PATH in the W-th write to a file (counted
//                                   from 1, standard streams left out),
//                                   writes half of it, then writes the
//                                   process id to PATH and waits for a
//                                   signal.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char*, int, ...);
using WriteFunction = ssize_t (*)(int, const void*, std::size_t);

void logLine(const char* line)
{
    const char* path = std::getenv("KESTREL_TEST_CALL_LOG");
    if (path == nullptr) {
        return;
    }
    static const auto realOpen = real<OpenFunction>("open");
    static const auto realWrite = real<WriteFunction>("write");
    const int fd = realOpen(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::abort();
    }
    (void)realWrite(fd, line, std::strlen(line));
    (void)::close(fd);
}

int refusal()
{
    const char* error = std::getenv("KESTREL_TEST_REFUSE_CHANGES");
    return error == nullptr ? 0 : std::atoi(error);
}

int openLogged(const char* function, const char* path, int flags, mode_t mode)
{
    if ((flags & O_CREAT) != 0 && std::strstr(path, ".kestrel-") != nullptr) {
        char line[64];
        std::snprintf(line, sizeof line, "create %04o\n", static_cast<unsigned>(mode));
        logLine(line);
    }
    static const auto realOpen = real<OpenFunction>("open");
    static const auto realOpen64 = real<OpenFunction>("open64");
    return (std::strcmp(function, "open") == 0 ? realOpen : realOpen64)(path, flags, mode);
}

mode_t modeArgument(int flags, va_list arguments)
{
    return (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openLogged("open", path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openLogged("open64", path, flags, mode);
}

extern "C" int fsync(int fd)
{
    struct stat status {};
    if (fstat(fd, &status) == 0) {
        const char* what = S_ISDIR(status.st_mode) ? "folder" : "file";
        char line[32];
        std::snprintf(line, sizeof line, "fsync %s\n", what);
        logLine(line);
        const char* failing = std::getenv("KESTREL_TEST_FAIL_SYNC");
        if (failing != nullptr && std::strcmp(failing, what) == 0) {
            errno = EIO;
            return -1;
        }
    }
    static const auto realFsync = real<int (*)(int)>("fsync");
    return realFsync(fd);
}

extern "C" int fchmod(int fd, mode_t mode)
{
    if (refusal() != 0) {
        errno = refusal();
        return -1;
    }
    static const auto realFchmod = real<int (*)(int, mode_t)>("fchmod");
    return realFchmod(fd, mode);
}

extern "C" int fchown(int fd, uid_t owner, gid_t group)
{
    if (refusal() != 0) {
        errno = refusal();
        return -1;
    }
    static const auto realFchown = real<int (*)(int, uid_t, gid_t)>("fchown");
    return realFchown(fd, owner, group);
}

extern "C" ssize_t write(int fd, const void* data, std::size_t size)
{
    static const auto realWrite = real<WriteFunction>("write");
    static int writes = 0;
    const char* pauseAt = std::getenv("KESTREL_TEST_PAUSE_AT_WRITE");
    const char* colon = pauseAt != nullptr ? std::strchr(pauseAt, ':') : nullptr;
    if (colon != nullptr && fd > STDERR_FILENO && ++writes == std::atoi(pauseAt)) {
        (void)realWrite(fd, data, size / 2);
        // Written under another name and renamed, so that the test reads a whole id.
        char line[32];
        std::snprintf(line, sizeof line, "%ld\n", static_cast<long>(getpid()));
        char partial[4096];
        std::snprintf(partial, sizeof partial, "%s.part", colon + 1);
        static const auto realOpen = real<OpenFunction>("open");
        const int marker = realOpen(partial, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (marker < 0 || realWrite(marker, line, std::strlen(line)) < 0 || ::close(marker) != 0
            || std::rename(partial, colon + 1) != 0) {
            std::abort();
        }
        for (;;) {
            (void)pause();
        }
    }
    return realWrite(fd, data, size);
}
