// The platform calls on POSIX systems.
#include "platform/file_system.h"
#include "platform/temporary_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

namespace platform {

namespace {

// 64 bits that no other run, before or at the same time, is likely to pick.
std::uint64_t randomBits()
{
    static std::uint64_t calls = 0;
    ++calls;
    std::uint64_t bits = 0;
    if (getentropy(&bits, sizeof bits) == 0) {
        return bits;
    }
    timespec now{};
    (void)clock_gettime(CLOCK_REALTIME, &now);
    return mixBits(static_cast<std::uint64_t>(getpid()) ^ mixBits(static_cast<std::uint64_t>(now.tv_nsec))
                   ^ mixBits(static_cast<std::uint64_t>(now.tv_sec)) ^ mixBits(calls));
}

int writeAll(int fd, const std::uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::write(fd, data + done, size - done);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (wrote == 0) {
            // No progress and no reason: the device took nothing.
            return EIO;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return 0;
}

// A time outside what 64 bits of nanoseconds hold (before 1678 or after
// 2262: a file dated by a broken clock or archive, say) wraps round rather
// than overflows; the value is only ever compared with another.
std::int64_t nanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(time.tv_sec) * 1000000000u
                                     + static_cast<std::uint64_t>(time.tv_nsec));
}

// Set when standard output was closed as the tool started.
bool standardOutputWasClosed = false;
// ... and its stand-in takes writes without failing them.
bool standardOutputStandInAcceptsWrites = false;

bool descriptorIsOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

void openStandIn(int fd, const char* path, int flags)
{
    const int opened = ::open(path, flags);
    if (opened >= 0 && opened != fd) {
        (void)dup2(opened, fd);
        (void)::close(opened);
    }
}

}  // namespace

int replaceFile(const char* name, const std::uint8_t* data, std::size_t size)
{
    // A regular file that is replaced passes its permission bits on, so
    // that a file its owner made private does not become readable to all.
    struct stat replaced {};
    const bool replacesRegularFile = ::lstat(name, &replaced) == 0 && S_ISREG(replaced.st_mode);
    char temporary[temporaryNameSize];
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < temporaryNameAttempts; ++attempt) {
        makeTemporaryName(name, randomBits(), temporary);
        // O_EXCL: never an existing name, nor a link's target.
        fd = ::open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) {
            return errno;
        }
    }
    if (fd < 0) {
        return EEXIST;
    }
    int reason = 0;
    if (replacesRegularFile && ::fchmod(fd, replaced.st_mode & 0777) != 0) {
        reason = errno;
    }
    if (reason == 0) {
        reason = writeAll(fd, data, size);
    }
    if (::close(fd) != 0 && reason == 0) {
        reason = errno;
    }
    if (reason == 0 && ::rename(temporary, name) != 0) {
        reason = errno;
    }
    if (reason != 0) {
        (void)::unlink(temporary);
    }
    return reason;
}

FileSnapshot snapshotFile(const char* path)
{
    struct stat status {};
    if (::stat(path, &status) != 0) {
        return FileSnapshot{};
    }
    return FileSnapshot{
        true,
        FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)},
        static_cast<std::int64_t>(status.st_size),
        nanoseconds(status.st_mtim),
    };
}

bool namesFile(const char* name, const FileSnapshot& input)
{
    struct stat status {};
    if (!input.known || ::stat(name, &status) != 0) {
        return false;
    }
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)}
           == input.identity;
}

void prepareStandardStreams()
{
    if (!descriptorIsOpen(STDIN_FILENO)) {
        openStandIn(STDIN_FILENO, "/dev/null", O_RDONLY);
    }
    if (!descriptorIsOpen(STDOUT_FILENO)) {
        standardOutputWasClosed = true;
        // Every write to /dev/full fails, so a tool that writes nothing is
        // not taken to have lost anything.
        openStandIn(STDOUT_FILENO, "/dev/full", O_WRONLY);
        if (!descriptorIsOpen(STDOUT_FILENO)) {
            standardOutputStandInAcceptsWrites = true;
            openStandIn(STDOUT_FILENO, "/dev/null", O_WRONLY);
        }
    }
    if (!descriptorIsOpen(STDERR_FILENO)) {
        openStandIn(STDERR_FILENO, "/dev/null", O_WRONLY);
    }
    // A write past the file-size limit fails with EFBIG and is reported.
    (void)std::signal(SIGXFSZ, SIG_IGN);
}

int closeStandardOutput()
{
    const bool failedBefore = std::ferror(stdout) != 0;
    errno = 0;
    bool failed = std::fflush(stdout) != 0;
    int reason = failed ? errno : 0;
    errno = 0;
    if (std::fclose(stdout) != 0 && !failed) {
        failed = true;
        reason = errno;
    }
    failed = failed || failedBefore;
    if (standardOutputWasClosed && (failed || standardOutputStandInAcceptsWrites)) {
        return EBADF;
    }
    if (!failed) {
        return 0;
    }
    return reason != 0 ? reason : unknownReason;
}

}  // namespace platform
