// The platform calls on Windows.
#include "platform/file_system.h"
#include "platform/temporary_name.h"
#include "platform/utf16_names.h"
#include "platform/written_files.h"

#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>

namespace platform {

namespace {

// 64 bits that no other run, before or at the same time, is likely to pick.
std::uint64_t randomBits()
{
    static std::uint64_t calls = 0;
    ++calls;
    LARGE_INTEGER counter{};
    (void)QueryPerformanceCounter(&counter);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t time = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return mixBits(static_cast<std::uint64_t>(GetCurrentProcessId()) ^ mixBits(static_cast<std::uint64_t>(counter.QuadPart))
                   ^ mixBits(time) ^ mixBits(calls));
}

// The errno value, as std::strerror takes it, for a Windows error code.
int reasonOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_NETWORK_ACCESS_DENIED:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_DIRECTORY:
        return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    default:
        return EIO;
    }
}

// A UTF-8 name as the wide calls take it. A name that is no UTF-8 names
// no file: the calls given the empty name fail as for a name not found.
std::wstring wide(const char* name)
{
    std::wstring text;
    if (!utf8ToUtf16(name, text)) {
        text.clear();
    }
    return text;
}

int writeAll(HANDLE file, const std::uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        // WriteFile takes at most a DWORD's worth at a time.
        const DWORD chunk = static_cast<DWORD>(size - done < 0x40000000u ? size - done : 0x40000000u);
        DWORD wrote = 0;
        if (!WriteFile(file, data + done, chunk, &wrote, nullptr)) {
            return reasonOf(GetLastError());
        }
        if (wrote == 0) {
            // No progress and no reason: the device took nothing.
            return EIO;
        }
        done += wrote;
    }
    return 0;
}

// Copies the standard input to `file`, at most `limit` bytes; the reason
// of a failure, or 0. A pipe whose writer has gone is at its end.
int copyStandardInput(HANDLE file, std::uint64_t limit)
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == INVALID_HANDLE_VALUE || input == nullptr) {
        return 0;
    }
    constexpr DWORD chunkSize = 65536;
    static std::uint8_t chunk[chunkSize];
    std::uint64_t copied = 0;
    while (copied < limit) {
        const std::uint64_t left = limit - copied;
        DWORD got = 0;
        if (!ReadFile(input, chunk, left < chunkSize ? static_cast<DWORD>(left) : chunkSize, &got, nullptr)) {
            const DWORD error = GetLastError();
            return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : reasonOf(error);
        }
        if (got == 0) {
            break;
        }
        const int reason = writeAll(file, chunk, got);
        if (reason != 0) {
            return reason;
        }
        copied += got;
    }
    return 0;
}

// Hands a new file's bytes to its handle.
class HandleSink final : public ByteSink {
public:
    explicit HandleSink(HANDLE file) : file_(file) {}
    int write(const std::uint8_t* data, std::size_t size) override { return writeAll(file_, data, size); }

private:
    HANDLE file_;
};

// Gives `file` the access control list of the regular file at `name` when
// that file's owner made it its own, inheriting nothing from the folder (a
// private file, say): the new file then stays as private. Any other file
// gets the folder's inherited permissions, as a plain create gives them.
int carryPrivateAccessOver(const wchar_t* name, HANDLE file)
{
    const DWORD attributes = GetFileAttributesW(name);
    if (attributes == INVALID_FILE_ATTRIBUTES
        || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return 0;
    }
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(name, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &access, nullptr,
                              &descriptor)
        != ERROR_SUCCESS) {
        return 0;
    }
    int reason = 0;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED) != 0) {
        const DWORD error = SetSecurityInfo(file, SE_FILE_OBJECT,
                                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                            nullptr, access, nullptr);
        if (error != ERROR_SUCCESS) {
            reason = reasonOf(error);
        }
    }
    LocalFree(descriptor);
    return reason;
}

// The attributes of the regular file at `name` that the file replacing it
// keeps, as a POSIX file keeps its mode: read-only and hidden.
DWORD carriedAttributes(const wchar_t* name)
{
    const DWORD attributes = GetFileAttributesW(name);
    if (attributes == INVALID_FILE_ATTRIBUTES
        || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return 0;
    }
    return attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
}

// Attributes as SetFileAttributesW takes them: none at all is "normal".
DWORD plainAttributes(DWORD attributes)
{
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Whether a move onto `name` that was denied may succeed when tried again:
// Windows refuses to replace a file while any handle to it is open, as one
// is for a moment when another run looks at that name, or a virus scanner
// does. A folder or a read-only file there refuses for good.
bool mayBeFreedSoon(const wchar_t* name, DWORD error)
{
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(name);
    return attributes != INVALID_FILE_ATTRIBUTES
           && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

// Renames `temporary` over `name` in one step, whatever file or link had the
// name; a folder there stays, and the move fails. With `writeThrough`, the
// move is on the disk when this returns.
int moveOver(const wchar_t* temporary, const wchar_t* name, bool writeThrough)
{
    constexpr int attempts = 200;
    constexpr DWORD pauseMilliseconds = 5;
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (writeThrough ? MOVEFILE_WRITE_THROUGH : 0);
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(temporary, name, flags)) {
            return 0;
        }
        const DWORD error = GetLastError();
        if (attempt == attempts || !mayBeFreedSoon(name, error)) {
            return reasonOf(error);
        }
        Sleep(pauseMilliseconds);
    }
}

struct HandleFacts {
    bool known = false;
    BY_HANDLE_FILE_INFORMATION information{};
};

// What the file a path leads to is (links followed, as opening it follows
// them). Opened for no access and shared every way, so that it stands in
// the way of nothing; a folder opens only with backup semantics.
HandleFacts factsOf(const char* path)
{
    HandleFacts facts;
    const HANDLE file = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return facts;
    }
    facts.known = GetFileInformationByHandle(file, &facts.information) != 0;
    CloseHandle(file);
    return facts;
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& information)
{
    return FileIdentity{
        information.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
    };
}

// Held while a file is being replaced. A Ctrl+C, Ctrl+Break or closed
// console waits for it, so that the process ends between two files, with no
// temporary file left, and then never lets it go.
CRITICAL_SECTION replacing;
bool replacingReady = false;

BOOL WINAPI endBetweenFiles(DWORD)
{
    EnterCriticalSection(&replacing);
    // The system's own handler then ends the process.
    return FALSE;
}

// The temporary file being written, and its handle while it is open, for
// removePendingTemporary.
const std::wstring* pendingTemporary = nullptr;
const HANDLE* pendingHandle = nullptr;

// Notes the temporary file for as long as it is being written; an exception
// that leaves the write (no memory, say) removes it on the way.
class PendingTemporary {
public:
    PendingTemporary(const std::wstring& path, const HANDLE& file) : uncaught_(std::uncaught_exceptions())
    {
        pendingTemporary = &path;
        pendingHandle = &file;
    }
    ~PendingTemporary()
    {
        if (std::uncaught_exceptions() > uncaught_) {
            removePendingTemporary();
        }
        pendingTemporary = nullptr;
        pendingHandle = nullptr;
    }
    PendingTemporary(const PendingTemporary&) = delete;
    PendingTemporary& operator=(const PendingTemporary&) = delete;

private:
    int uncaught_;
};

class ReplacingFile {
public:
    ReplacingFile()
    {
        if (replacingReady) {
            EnterCriticalSection(&replacing);
        }
    }
    ~ReplacingFile()
    {
        if (replacingReady) {
            LeaveCriticalSection(&replacing);
        }
    }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
};

// As large as a POSIX C library's buffer for a file.
constexpr std::size_t standardOutputBufferSize = 4096;

// Set when standard output was missing as the tool started.
bool standardOutputWasClosed = false;

// Whether the C runtime's stream has a file or device behind it. A process
// started without one has the stream, but no descriptor for it.
bool streamIsOpen(std::FILE* stream)
{
    const int fd = _fileno(stream);
    if (fd < 0) {
        return false;
    }
    const intptr_t handle = _get_osfhandle(fd);
    return handle != -1 && handle != -2;
}

}  // namespace

FileWriteResult writeFileWith(const char* path, FileContents& contents, ExistingName existing)
{
    FileWriteResult result;
    const std::wstring wideName = wide(path);
    if (wideName.empty()) {
        result.reason = *path == '\0' ? ENOENT : EINVAL;
        return result;
    }
    const bool replacing = existing == ExistingName::replace;
    const DWORD carried = replacing ? carriedAttributes(wideName.c_str()) : 0;
    const ReplacingFile replacingThis;
    // What had the name before this run is flushed to the disk first, so
    // that a power cut leaves it its old bytes or the whole new file.
    const HandleFacts before = replacing ? factsOf(path) : HandleFacts{};
    const FileIdentity replaced = before.known ? identityOf(before.information) : FileIdentity{};
    const bool flush = before.known && !writtenByThisRun(replaced);
    std::wstring wideTemporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < temporaryNameAttempts; ++attempt) {
        wideTemporary = wide(temporaryPathFor(path, randomBits()).c_str());
        // CREATE_NEW: never an existing name, nor a link's target.
        file = CreateFileW(wideTemporary.c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                result.reason = reasonOf(error);
                result.folderRefused = true;
                return result;
            }
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        result.reason = EEXIST;
        return result;
    }
    const PendingTemporary pending{wideTemporary, file};
    int reason = replacing ? carryPrivateAccessOver(wideName.c_str(), file) : 0;
    if (reason == 0) {
        // Should the maker give up by throwing, `pending` removes the file.
        HandleSink sink{file};
        reason = contents.writeTo(sink);
    }
    if (reason == 0 && flush && !FlushFileBuffers(file)) {
        reason = reasonOf(GetLastError());
    }
    BY_HANDLE_FILE_INFORMATION created{};
    const bool createdKnown = GetFileInformationByHandle(file, &created) != 0;
    if (!CloseHandle(file) && reason == 0) {
        reason = reasonOf(GetLastError());
    }
    file = INVALID_HANDLE_VALUE;
    if (reason == 0 && carried != 0 && !SetFileAttributesW(wideTemporary.c_str(), carried)) {
        reason = reasonOf(GetLastError());
    }
    // Windows renames nothing over a read-only file: its flag is lifted for
    // the move, and put back when the move fails.
    DWORD lifted = 0;
    if (reason == 0 && (carried & FILE_ATTRIBUTE_READONLY) != 0) {
        const DWORD present = GetFileAttributesW(wideName.c_str());
        if (present != INVALID_FILE_ATTRIBUTES && (present & FILE_ATTRIBUTE_READONLY) != 0) {
            if (SetFileAttributesW(wideName.c_str(), plainAttributes(present & ~FILE_ATTRIBUTE_READONLY))) {
                lifted = present;
            } else {
                reason = reasonOf(GetLastError());
            }
        }
    }
    if (reason == 0 && replacing) {
        reason = moveOver(wideTemporary.c_str(), wideName.c_str(), flush);
    } else if (reason == 0 && !MoveFileExW(wideTemporary.c_str(), wideName.c_str(), 0)) {
        // Without MOVEFILE_REPLACE_EXISTING the move fails on any name that exists.
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS || nameTaken(path)) {
            result.kept = true;
        } else {
            reason = reasonOf(error);
        }
    }
    if (reason != 0 || result.kept) {
        if (lifted != 0) {
            (void)SetFileAttributesW(wideName.c_str(), lifted);
        }
        // A read-only file cannot be deleted.
        (void)SetFileAttributesW(wideTemporary.c_str(), FILE_ATTRIBUTE_NORMAL);
        (void)DeleteFileW(wideTemporary.c_str());
    } else if (createdKnown) {
        noteWritten(replaced, identityOf(created));
    }
    result.reason = reason;
    return result;
}

int resolveLinks(const char* path, std::string& resolved)
{
    const std::wstring widePath = wide(path);
    if (widePath.empty()) {
        return *path == '\0' ? ENOENT : EINVAL;
    }
    const HANDLE file = CreateFileW(widePath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return reasonOf(GetLastError());
    }
    std::wstring found(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, found.data(), static_cast<DWORD>(found.size()), FILE_NAME_NORMALIZED);
    if (length >= found.size()) {
        // Too small: the length asked for counts the final zero.
        found.resize(length);
        length = GetFinalPathNameByHandleW(file, found.data(), static_cast<DWORD>(found.size()), FILE_NAME_NORMALIZED);
    }
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (length == 0 || length >= found.size()) {
        return length == 0 ? reasonOf(error) : ENAMETOOLONG;
    }
    found.resize(length);
    resolved = utf16ToUtf8(std::wstring_view(found));
    return 0;
}

InputFile readInputFile(const char* path, std::uint8_t* dest, std::size_t capacity)
{
    InputFile input;
    const std::wstring widePath = wide(path);
    if (widePath.empty()) {
        input.kind = *path == '\0' ? InputFileKind::missing : InputFileKind::unreadable;
        input.reason = *path == '\0' ? ENOENT : EINVAL;
        return input;
    }
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        input.reason = reasonOf(GetLastError());
        input.kind = input.reason == ENOENT ? InputFileKind::missing : InputFileKind::unreadable;
        return input;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        input.kind = InputFileKind::notRegular;
        return input;
    }
    const HANDLE file = CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        input.reason = reasonOf(GetLastError());
        input.kind = input.reason == ENOENT ? InputFileKind::missing : InputFileKind::unreadable;
        return input;
    }
    // A pipe or a device is not read from.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        input.kind = InputFileKind::notRegular;
        CloseHandle(file);
        return input;
    }
    input.kind = InputFileKind::regular;
    for (;;) {
        std::uint8_t extra = 0;
        const bool full = input.size == capacity;
        const std::size_t left = capacity - input.size;
        const DWORD wanted = full ? 1 : static_cast<DWORD>(left < 0x40000000u ? left : 0x40000000u);
        DWORD got = 0;
        if (!ReadFile(file, full ? &extra : dest + input.size, wanted, &got, nullptr)) {
            input.kind = InputFileKind::unreadable;
            input.reason = reasonOf(GetLastError());
            break;
        }
        if (got == 0) {
            break;
        }
        if (full) {
            input.larger = true;
            break;
        }
        input.size += got;
    }
    CloseHandle(file);
    return input;
}

bool nameTaken(const char* path)
{
    const std::wstring widePath = wide(path);
    return !widePath.empty() && GetFileAttributesW(widePath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int makeFolders(const char* path)
{
    const std::wstring whole = wide(path);
    if (whole.empty()) {
        return *path == '\0' ? ENOENT : EINVAL;
    }
    auto isSeparator = [](wchar_t c) { return c == L'/' || c == L'\\'; };
    // A drive ("C:") or a share ("\\\\server\\share") is there or not; the
    // folders start after it.
    std::size_t end = 0;
    if (whole.size() >= 2 && whole[1] == L':') {
        end = 2;
    } else if (whole.size() >= 2 && isSeparator(whole[0]) && isSeparator(whole[1])) {
        int separators = 0;
        for (end = 2; end < whole.size() && separators < 2; ++end) {
            separators += isSeparator(whole[end]) ? 1 : 0;
        }
    }
    while (end < whole.size()) {
        while (end < whole.size() && isSeparator(whole[end])) {
            ++end;
        }
        while (end < whole.size() && !isSeparator(whole[end])) {
            ++end;
        }
        const std::wstring prefix = whole.substr(0, end);
        if (!CreateDirectoryW(prefix.c_str(), nullptr)) {
            const DWORD error = GetLastError();
            const DWORD attributes = GetFileAttributesW(prefix.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                return reasonOf(error);
            }
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                return ENOTDIR;
            }
        }
    }
    const DWORD attributes = GetFileAttributesW(whole.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return reasonOf(GetLastError());
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
}

std::FILE* spoolStandardInput(std::uint64_t limit, int& reason)
{
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) {
        reason = ENOENT;
        return nullptr;
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < temporaryNameAttempts; ++attempt) {
        char name[temporaryNameSize];
        makeTemporaryName("stdin", randomBits(), name);
        const std::wstring path = std::wstring(folder) + wide(name);
        // Removed by the system once its last handle is closed.
        file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS
            && GetLastError() != ERROR_ALREADY_EXISTS) {
            reason = reasonOf(GetLastError());
            return nullptr;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        reason = EEXIST;
        return nullptr;
    }
    reason = copyStandardInput(file, limit);
    LARGE_INTEGER start{};
    if (reason == 0 && !SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
        reason = reasonOf(GetLastError());
    }
    if (reason != 0) {
        CloseHandle(file);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        reason = EMFILE;
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "rb");
    if (stream == nullptr) {
        reason = errno != 0 ? errno : EMFILE;
        (void)_close(fd);
    }
    return stream;
}

int syncWrittenFolders(const char*& folder)
{
    folder = nullptr;
    return 0;
}

void removePendingTemporary()
{
    if (pendingTemporary != nullptr) {
        // An open file that is not shared for deleting cannot be deleted.
        if (*pendingHandle != INVALID_HANDLE_VALUE) {
            (void)CloseHandle(*pendingHandle);
        }
        // A read-only file cannot be deleted.
        (void)SetFileAttributesW(pendingTemporary->c_str(), FILE_ATTRIBUTE_NORMAL);
        (void)DeleteFileW(pendingTemporary->c_str());
    }
}

void removeTemporaryOnEndingSignals()
{
    InitializeCriticalSection(&replacing);
    replacingReady = true;
    (void)SetConsoleCtrlHandler(endBetweenFiles, TRUE);
}

std::FILE* openForReading(const char* path)
{
    const std::wstring widePath = wide(path);
    if (widePath.empty()) {
        errno = *path == '\0' ? ENOENT : EINVAL;
        return nullptr;
    }
    return _wfopen(widePath.c_str(), L"rb");
}

FileSnapshot snapshotFile(const char* path)
{
    const HandleFacts facts = factsOf(path);
    if (!facts.known) {
        return FileSnapshot{};
    }
    const BY_HANDLE_FILE_INFORMATION& information = facts.information;
    const std::uint64_t size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    // A FILETIME counts 100-nanosecond steps from 1601. Counted from 1970 in
    // nanoseconds, as POSIX counts, a time past 2262 wraps round rather than
    // overflows: it is only compared.
    constexpr std::uint64_t from1601To1970 = 116444736000000000u;
    const std::uint64_t modified = (static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32)
                                   | information.ftLastWriteTime.dwLowDateTime;
    return FileSnapshot{
        true,
        identityOf(information),
        static_cast<std::int64_t>(size),
        static_cast<std::int64_t>((modified - from1601To1970) * 100u),
    };
}

bool namesFile(const char* name, const FileSnapshot& input)
{
    if (!input.known) {
        return false;
    }
    const HandleFacts facts = factsOf(name);
    return facts.known && identityOf(facts.information) == input.identity;
}

void prepareStandardStreams()
{
    // A standard stream the process was started without keeps its
    // descriptor reserved by the C runtime (no file the tool opens gets it)
    // and fails every write: nothing needs to stand in for it.
    standardOutputWasClosed = !streamIsOpen(stdout);
    // The C runtime's text mode would write each line feed as CR LF; the
    // tools' messages are fixed bytes and go out as they stand.
    if (!standardOutputWasClosed) {
        (void)_setmode(_fileno(stdout), _O_BINARY);
    }
    if (streamIsOpen(stderr)) {
        (void)_setmode(_fileno(stderr), _O_BINARY);
    }
    // Unbuffered, the C runtime writes a text shorter than its buffer a byte
    // at a time, splitting every two-byte character between writes; the
    // standard output is buffered as on POSIX, and what is pending goes out
    // before anything is written to the standard error.
    (void)std::setvbuf(stdout, nullptr, _IOFBF, standardOutputBufferSize);
}

int closeStandardOutput()
{
    const bool failedBefore = std::ferror(stdout) != 0;
    errno = 0;
    bool failed = std::fflush(stdout) != 0;
    int reason = failed ? errno : 0;
    if (standardOutputWasClosed) {
        // Closing a stream that never had a file fails whatever was written;
        // only a write that was lost counts.
        return failed || failedBefore ? EBADF : 0;
    }
    errno = 0;
    if (std::fclose(stdout) != 0 && !failed) {
        failed = true;
        reason = errno;
    }
    failed = failed || failedBefore;
    if (!failed) {
        return 0;
    }
    return reason != 0 ? reason : unknownReason;
}

}  // namespace platform
