#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// What the tools need from the file system and the process that the
// standard library cannot give: replacing a file in one step, telling
// which file a name is, and standard streams that report every failure.
// Each system has its own implementation file; nothing here names a type
// of one system.
//
// A reason is an errno value, as std::strerror takes it; 0 is success.
//
// A name or path is the bytes the command line gave: on POSIX as they came,
// on Windows UTF-8 (commandLineArguments in platform/command_line.h makes
// them so), turned into UTF-16 for the system's wide calls, so that a name
// outside the system's code page reaches the file system intact.
namespace platform {

// The reason given when a failure is known but its cause was lost.
inline constexpr int unknownReason = -1;

// How a new file meets whatever already has its name.
enum class ExistingName {
    replace,  // it is replaced in one step
    keep,     // it is left as it is, and the new file is not written
};

struct FileWriteResult {
    int reason = 0;  // 0: written, or kept
    // `keep`: something had the name, and has it still.
    bool kept = false;
    // Not even the temporary file could be created in the folder (it is
    // read-only, full, not ours, ...): every other name there fails alike.
    bool folderRefused = false;
};

// Writes `size` bytes as the file `path` (a name in the current directory,
// or a folder and a name): first to a new, exclusively created hidden file
// in the same folder, which is then renamed over `path`, so that `path` is
// either what it was or the whole new file. Whatever had the name (a
// regular file, a link, a FIFO, ...) is replaced, or with `keep` left as it
// is, never opened or followed. On a failure the temporary file is removed
// and `path` is left as it was.
//
// The new file is created with the permission bits of the regular file it
// replaces (set-id and sticky bits dropped), and otherwise with the mode a
// plain create gives, never wider for a moment; run by root or by the
// replaced file's owner, it keeps that file's owner and group. A chmod or
// chown the file system refuses leaves the mode and owner the create gave,
// and is no failure. Extended attributes and access control lists are not
// carried over.
//
// What had the name before this process ran is synced to the disk before it
// is replaced, so that a power cut leaves it its old bytes or the whole new
// file; the folder is synced by syncWrittenFolders. While the temporary file
// exists, a signal that ends the process removes it first (see
// removeTemporaryOnEndingSignals).
FileWriteResult writeFileAs(const char* path, const std::uint8_t* data, std::size_t size, ExistingName existing);

// writeFileAs with `replace`; returns its reason.
int replaceFile(const char* path, const std::uint8_t* data, std::size_t size);

// Whether anything (a file, a link, a folder, ...) has this name; a link
// is not followed.
bool nameTaken(const char* path);

// Makes `path` a folder, with its parents where they are missing, as
// `mkdir -p` does. 0 when it is a folder (made now or before), otherwise the
// reason (ENOTDIR when something that is not a folder is in the way).
int makeFolders(const char* path);

// Copies the standard input into a temporary file that no name leads to
// (or none that outlives the process), at most `limit` bytes of it, and
// returns that file open for binary reading from its start; the file goes
// when it is closed. nullptr on a failure, with the reason in `reason`.
std::FILE* spoolStandardInput(std::uint64_t limit, int& reason);

// Receives the bytes of a new file, piece by piece, in order.
class ByteSink {
public:
    // 0, or the reason the bytes could not be written.
    virtual int write(const std::uint8_t* data, std::size_t size) = 0;

protected:
    ~ByteSink() = default;
};

// Makes the bytes of a new file.
class FileContents {
public:
    // Hands every byte of the file to `sink`, in order. 0, or the reason to
    // give up: the sink's, or one of the maker's own.
    virtual int writeTo(ByteSink& sink) = 0;

protected:
    ~FileContents() = default;
};

// writeFileAs with bytes made as they are written: the temporary file is
// renamed over `path` only when `contents` gave every byte and returned 0;
// on any failure (the maker's own included, whose reason is returned as it
// stands) `path` is left as it was and no temporary file stays, nor when
// `contents` throws, which is let through.
FileWriteResult writeFileWith(const char* path, FileContents& contents, ExistingName existing);

// writeFileWith with `replace`; returns its reason.
int replaceFileWith(const char* path, FileContents& contents);

// The path of the file that `path` leads to once every link on the way is
// followed, so that a file reached through a link can be replaced beside
// itself and the link kept. 0, or the reason it cannot be found.
int resolveLinks(const char* path, std::string& resolved);

// What reading a file given by the user found.
enum class InputFileKind {
    regular,     // read: `size` bytes
    missing,     // nothing has that name
    notRegular,  // a folder, FIFO, device, ...: not opened for reading
    unreadable,  // it could not be opened or read: `reason`
};
struct InputFile {
    InputFileKind kind = InputFileKind::missing;
    int reason = 0;
    // The bytes read into `dest`, at most its capacity.
    std::size_t size = 0;
    // The file holds more bytes than the capacity.
    bool larger = false;
};

// Reads the regular file at `path` (links followed) into `dest`, which has
// room for `capacity` bytes. A FIFO or device is never read from, so that
// the call cannot block on it.
InputFile readInputFile(const char* path, std::uint8_t* dest, std::size_t capacity);

// Syncs, once each, the folders replaceFile renamed files into since the
// last call, so that the renames outlast a power cut. 0, or the reason the
// first of them could not be synced, with `folder` set to its path as
// replaceFile was given it ("." for the current directory).
int syncWrittenFolders(const char*& folder);

// Called first thing in a tool that writes files: SIGINT, SIGTERM, SIGHUP,
// SIGQUIT and SIGPIPE remove the temporary file being written, if any, and
// then end the process as they would have (its status shows the signal).
// A signal the process was started ignoring stays ignored. SIGKILL cannot
// be caught: it leaves the temporary file behind.
void removeTemporaryOnEndingSignals();

// Removes the temporary file being written, if any, allocating nothing: for
// a process that must end at once, out of memory, in the middle of a write.
void removePendingTemporary();

// Opens `path` for binary reading, as std::fopen(path, "rb") does; errno
// holds the reason when it returns null.
std::FILE* openForReading(const char* path);

// Which file a name refers to, on its device (on POSIX the device and
// inode numbers).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The file a path leads to (links followed, as opening it follows them),
// and its size and modification time. `known` is false when the path
// cannot be looked up.
struct FileSnapshot {
    bool known = false;
    FileIdentity identity;
    std::int64_t size = 0;
    // Nanoseconds since 1970, modulo 2^64 for a time 64 bits cannot hold:
    // it is only compared.
    std::int64_t modifiedNanoseconds = 0;

    friend bool operator==(const FileSnapshot&, const FileSnapshot&) = default;
};
FileSnapshot snapshotFile(const char* path);

// Whether `name` leads to the file `input` was taken of: that file, a hard
// link to it or a link that ends at it.
bool namesFile(const char* name, const FileSnapshot& input);

// Called first thing in a tool: a closed standard input, output or error
// gets a stand-in, so that no file the tool opens can take its place and
// receive text meant for it, and a closed standard output is reported by
// closeStandardOutput. Writes past a file-size limit then fail (EFBIG)
// rather than end the process.
void prepareStandardStreams();

// Called last: flushes and closes the standard output. 0 when everything
// written to it reached it, otherwise the reason (unknownReason when the
// failure is known but its cause is not).
int closeStandardOutput();

}  // namespace platform
