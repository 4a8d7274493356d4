// The platform calls on POSIX systems.
#include "platform/file_system.h"
#include "platform/temporary_name.h"
#include "platform/written_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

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

// Hands a new file's bytes to its descriptor.
class DescriptorSink final : public ByteSink {
public:
    explicit DescriptorSink(int fd) : fd_(fd) {}
    int write(const std::uint8_t* data, std::size_t size) override { return writeAll(fd_, data, size); }

private:
    int fd_;
};

// Reads up to `capacity` bytes, and one more to learn whether the file
// holds more; 0 or the reason.
int readAll(int fd, std::uint8_t* dest, std::size_t capacity, InputFile& input)
{
    input.size = 0;
    input.larger = false;
    for (;;) {
        std::uint8_t extra = 0;
        const bool full = input.size == capacity;
        const ssize_t got = full ? ::read(fd, &extra, 1) : ::read(fd, dest + input.size, capacity - input.size);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        if (full) {
            input.larger = true;
            return 0;
        }
        input.size += static_cast<std::size_t>(got);
    }
}

// A chmod or chown that the file system does not do (vfat, some FUSE and
// network mounts) or that the process may not ask for leaves the file as
// the create made it; it is no failure of the file.
bool refusedByFileSystem(int error)
{
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// Gives the new file at `fd` (made by this process, as `created` says) the
// owner, group and permission bits of the regular file it replaces, as far
// as the system lets it: the owner and group only for root or that file's
// owner, the bits never beyond 0777. Returns a reason only for a failure the
// file system did not merely refuse.
int takeOverOwnerAndMode(int fd, const struct stat& created, const struct stat& replaced)
{
    const uid_t user = ::geteuid();
    if ((user == 0 || user == replaced.st_uid)
        && (created.st_uid != replaced.st_uid || created.st_gid != replaced.st_gid)) {
        const uid_t owner = created.st_uid != replaced.st_uid ? replaced.st_uid : static_cast<uid_t>(-1);
        const gid_t group = created.st_gid != replaced.st_gid ? replaced.st_gid : static_cast<gid_t>(-1);
        // EINVAL: an id the file system cannot store (outside a user namespace's map, say).
        if (::fchown(fd, owner, group) != 0 && !refusedByFileSystem(errno) && errno != EINVAL) {
            return errno;
        }
    }
    // The create gave these bits less the umask; a chown may have cleared none
    // that matter, as the create gives no set-id bits.
    const mode_t wanted = replaced.st_mode & 0777;
    if ((created.st_mode & 07777) != wanted && ::fchmod(fd, wanted) != 0 && !refusedByFileSystem(errno)) {
        return errno;
    }
    return 0;
}

// The temporary file being written, for the handler of a signal that ends
// the run to remove: its path is in place before `pending` says so, and
// `pending` is cleared before the path changes.
constexpr std::size_t pendingPathSize = 4096 + temporaryNameSize;
char pendingTemporary[pendingPathSize];
volatile std::sig_atomic_t temporaryPending = 0;

void notePendingTemporary(const char* path)
{
    const std::size_t length = std::strlen(path);
    if (length >= pendingPathSize) {
        return;
    }
    std::memcpy(pendingTemporary, path, length + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temporaryPending = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void clearPendingTemporary()
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temporaryPending = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

extern "C" void removeTemporaryAndEnd(int signal)
{
    removePendingTemporary();
    // The signal is blocked while this runs: raised again with its default
    // action, it ends the process as soon as this returns, so that the exit
    // status shows it.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    (void)sigemptyset(&defaultAction.sa_mask);
    (void)sigaction(signal, &defaultAction, nullptr);
    (void)raise(signal);
}

FileIdentity identityOf(const struct stat& status)
{
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The folders files were renamed into since the last syncWrittenFolders,
// each held open, so that each is synced once, whichever path led to it.
constexpr int folderCapacity = 8;
struct WrittenFolder {
    int fd;
    FileIdentity identity;
    char path[pendingPathSize];
};
WrittenFolder folders[folderCapacity];
int folderCount = 0;
// The first folder that could not be synced (or opened to be), and why.
char unsyncedFolder[pendingPathSize];
int folderSyncReason = 0;

void noteFolderFailure(const char* folder, int reason)
{
    if (folderSyncReason == 0 && reason != 0) {
        folderSyncReason = reason;
        std::memcpy(unsyncedFolder, folder, std::strlen(folder) + 1);
    }
}

void syncFolder(const WrittenFolder& folder)
{
    // EINVAL: a file system that has nothing to sync a folder with.
    noteFolderFailure(folder.path, ::fsync(folder.fd) != 0 && errno != EINVAL ? errno : 0);
    (void)::close(folder.fd);
}

// Notes the folder of `path` (a name, or a folder and a name) to be synced
// by syncWrittenFolders. A folder the process may not read cannot be opened
// to be synced, and is not.
void noteWrittenFolder(const char* path)
{
    char folder[pendingPathSize] = ".";
    if (const char* slash = std::strrchr(path, '/'); slash != nullptr) {
        const std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
        if (length >= sizeof folder) {
            noteFolderFailure(".", ENAMETOOLONG);
            return;
        }
        std::memcpy(folder, path, length);
        folder[length] = '\0';
    }
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        noteFolderFailure(folder, errno == EACCES ? 0 : errno);
        if (fd >= 0) {
            (void)::close(fd);
        }
        return;
    }
    for (int i = 0; i < folderCount; ++i) {
        if (folders[i].identity == identityOf(status)) {
            (void)::close(fd);
            return;
        }
    }
    if (folderCount == folderCapacity) {
        // Room is made by syncing the folder noted first now.
        syncFolder(folders[0]);
        --folderCount;
        for (int i = 0; i < folderCount; ++i) {
            folders[i] = folders[i + 1];
        }
    }
    WrittenFolder& noted = folders[folderCount++];
    noted.fd = fd;
    noted.identity = identityOf(status);
    std::memcpy(noted.path, folder, std::strlen(folder) + 1);
}

// With `keep`: moves `temporary` to `path` unless something has that name,
// which then stays (`kept`). A hard link is made, as it fails on a name
// that exists, whatever it is; where the file system has none, the name is
// looked at first.
int moveIfFree(const char* temporary, const char* path, bool& kept)
{
    if (::link(temporary, path) == 0) {
        return 0;
    }
    if (errno == EEXIST) {
        kept = true;
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK
        && errno != ENOSYS) {
        return errno;
    }
    struct stat status {};
    if (::lstat(path, &status) == 0) {
        kept = true;
        return 0;
    }
    return ::rename(temporary, path) != 0 ? errno : 0;
}

// A file with no name in `folder`, where the system makes them; -1 else.
int openUnnamed(const char* folder)
{
#ifdef O_TMPFILE
    return ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#else
    (void)folder;
    return -1;
#endif
}

// Copies the standard input to `fd`, at most `limit` bytes; the reason of a failure, or 0.
int copyStandardInput(int fd, std::uint64_t limit)
{
    constexpr std::size_t chunkSize = 65536;
    std::uint8_t chunk[chunkSize];
    std::uint64_t copied = 0;
    while (copied < limit) {
        const std::uint64_t left = limit - copied;
        const ssize_t got = ::read(STDIN_FILENO, chunk, left < chunkSize ? static_cast<std::size_t>(left) : chunkSize);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            break;
        }
        const int reason = writeAll(fd, chunk, static_cast<std::size_t>(got));
        if (reason != 0) {
            return reason;
        }
        copied += static_cast<std::uint64_t>(got);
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

// Set when standard input was closed as the tool started: its stand-in
// reads as empty, which '-' must not take for an empty D88 file.
bool standardInputWasClosed = false;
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

FileWriteResult writeFileWith(const char* path, FileContents& contents, ExistingName existing)
{
    FileWriteResult result;
    struct stat replaced {};
    const bool taken = ::lstat(path, &replaced) == 0;
    const bool replacing = existing == ExistingName::replace;
    const bool replacesRegularFile = replacing && taken && S_ISREG(replaced.st_mode);
    // The new file is created with the bits it ends with, so that it is
    // never readable by more than the one it replaces; set-id and sticky
    // bits are not passed on.
    const mode_t mode = replacesRegularFile ? (replaced.st_mode & 0777) : 0666;
    // What had the name before this run is synced over, so that a power cut
    // leaves it its old bytes or the new ones; a name this run wrote already
    // holds nothing older than the run.
    const bool sync = replacing && taken && !writtenByThisRun(identityOf(replaced));
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < temporaryNameAttempts; ++attempt) {
        temporary = temporaryPathFor(path, randomBits());
        notePendingTemporary(temporary.c_str());
        // O_EXCL: never an existing name, nor a link's target.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            const int reason = errno;
            clearPendingTemporary();
            if (reason != EEXIST) {
                result.reason = reason;
                result.folderRefused = true;
                return result;
            }
        }
    }
    if (fd < 0) {
        result.reason = EEXIST;
        return result;
    }
    struct stat created {};
    int reason = ::fstat(fd, &created) != 0 ? errno : 0;
    if (reason == 0 && replacesRegularFile) {
        reason = takeOverOwnerAndMode(fd, created, replaced);
    }
    if (reason == 0) {
        DescriptorSink sink{fd};
        try {
            reason = contents.writeTo(sink);
        } catch (...) {
            // The maker gave up by throwing (no memory for its bytes, say):
            // no temporary file stays.
            (void)::close(fd);
            (void)::unlink(temporary.c_str());
            clearPendingTemporary();
            throw;
        }
    }
    if (reason == 0 && sync && ::fsync(fd) != 0 && errno != EINVAL) {
        reason = errno;
    }
    if (::close(fd) != 0 && reason == 0) {
        reason = errno;
    }
    if (reason == 0 && replacing && ::rename(temporary.c_str(), path) != 0) {
        reason = errno;
    } else if (reason == 0 && !replacing) {
        reason = moveIfFree(temporary.c_str(), path, result.kept);
        // Moved by a link, or kept: the temporary name goes either way.
        (void)::unlink(temporary.c_str());
    }
    if (reason != 0) {
        (void)::unlink(temporary.c_str());
        clearPendingTemporary();
        result.reason = reason;
        return result;
    }
    clearPendingTemporary();
    if (!result.kept) {
        noteWritten(replacing && taken ? identityOf(replaced) : FileIdentity{}, identityOf(created));
        noteWrittenFolder(path);
    }
    return result;
}

int resolveLinks(const char* path, std::string& resolved)
{
    char* found = ::realpath(path, nullptr);
    if (found == nullptr) {
        return errno;
    }
    resolved = found;
    std::free(found);
    return 0;
}

InputFile readInputFile(const char* path, std::uint8_t* dest, std::size_t capacity)
{
    InputFile input;
    // O_NONBLOCK: opening a FIFO with no writer does not wait for one; what
    // is opened is looked at before anything is read from it.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        input.reason = errno;
        input.kind = input.reason == ENOENT ? InputFileKind::missing
                     : input.reason == EISDIR ? InputFileKind::notRegular
                                              : InputFileKind::unreadable;
        return input;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        input.kind = InputFileKind::unreadable;
        input.reason = errno;
    } else if (!S_ISREG(status.st_mode)) {
        input.kind = InputFileKind::notRegular;
    } else {
        input.kind = InputFileKind::regular;
        input.reason = readAll(fd, dest, capacity, input);
        if (input.reason != 0) {
            input.kind = InputFileKind::unreadable;
        }
    }
    (void)::close(fd);
    return input;
}

bool nameTaken(const char* path)
{
    struct stat status {};
    return ::lstat(path, &status) == 0;
}

int makeFolders(const char* path)
{
    const std::string whole = path;
    // Each parent in turn, then the folder itself.
    std::size_t end = 0;
    while (end < whole.size()) {
        end = whole.find('/', whole.find_first_not_of('/', end));
        if (end == std::string::npos) {
            end = whole.size();
        }
        const std::string prefix = whole.substr(0, end);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            // A folder that is there already may refuse a mkdir for a
            // reason of its own (a read-only file system, say).
            const int error = errno;
            struct stat status {};
            if (::stat(prefix.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
                return error;
            }
        }
    }
    struct stat status {};
    if (::stat(path, &status) != 0) {
        return errno;
    }
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

std::FILE* spoolStandardInput(std::uint64_t limit, int& reason)
{
    if (standardInputWasClosed) {
        reason = EBADF;
        return nullptr;
    }
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || folder[0] == '\0') {
        folder = "/tmp";
    }
    int fd = openUnnamed(folder);
    if (fd < 0) {
        // No unnamed files there: a named one, unlinked at once.
        std::string name = std::string(folder) + "/.kestrel-stdin-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            reason = errno;
            return nullptr;
        }
        (void)::unlink(name.c_str());
    }
    reason = copyStandardInput(fd, limit);
    std::FILE* file = nullptr;
    if (reason == 0 && ::lseek(fd, 0, SEEK_SET) != 0) {
        reason = errno;
    }
    if (reason == 0) {
        file = ::fdopen(fd, "rb");
        reason = file == nullptr ? errno : 0;
    }
    if (file == nullptr) {
        (void)::close(fd);
    }
    return file;
}

int syncWrittenFolders(const char*& folder)
{
    for (int i = 0; i < folderCount; ++i) {
        syncFolder(folders[i]);
    }
    folderCount = 0;
    const int reason = folderSyncReason;
    folder = reason != 0 ? unsyncedFolder : nullptr;
    folderSyncReason = 0;
    return reason;
}

void removePendingTemporary()
{
    if (temporaryPending != 0) {
        (void)::unlink(pendingTemporary);
    }
}

void removeTemporaryOnEndingSignals()
{
    struct sigaction handler {};
    handler.sa_handler = removeTemporaryAndEnd;
    (void)sigemptyset(&handler.sa_mask);
    for (const int signal : endingSignals) {
        (void)sigaddset(&handler.sa_mask, signal);
    }
    for (const int signal : endingSignals) {
        struct sigaction before {};
        // A signal the process was started ignoring (under nohup, say) stays ignored.
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
            (void)sigaction(signal, &handler, nullptr);
        }
    }
}

std::FILE* openForReading(const char* path)
{
    return std::fopen(path, "rb");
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
    return identityOf(status) == input.identity;
}

void prepareStandardStreams()
{
    if (!descriptorIsOpen(STDIN_FILENO)) {
        standardInputWasClosed = true;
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
