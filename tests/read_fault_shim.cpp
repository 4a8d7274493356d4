// Preloaded into a tool under test, this makes reads of its D88 file go
// wrong at the byte at KESTREL_TEST_FAULT_AT (a file offset): every fread
// that covers it fails with EIO, as on a bad disk, or, when
// KESTREL_TEST_SHRINK_PATH names the file, the first one finds it cut off
// at that byte, as if someone else had truncated it just then.
//
// With KESTREL_TEST_HOLD_MARKS naming an empty folder shared by several
// runs, each run holds its first write to a file (other than the standard
// streams), which comes after that file's temporary was made, until
// KESTREL_TEST_HOLD_FOR runs have reached theirs: it leaves a mark of its
// own in the folder and waits for the others' marks. The runs' temporaries
// are then all there at once, whatever the timing. It waits 5 seconds at
// most.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using FreadFunction = std::size_t (*)(void*, std::size_t, std::size_t, std::FILE*);
using WriteFunction = ssize_t (*)(int, const void*, std::size_t);

long long faultOffset()
{
    const char* at = std::getenv("KESTREL_TEST_FAULT_AT");
    return at == nullptr ? -1 : std::atoll(at);
}

bool faultDone = false;
bool writeHeld = false;

std::size_t marksIn(const char* folder)
{
    DIR* dir = opendir(folder);
    if (dir == nullptr) {
        return 0;
    }
    std::size_t count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(dir);
    return count;
}

void markAndWait(const char* folder, std::size_t runs)
{
    const std::string mark = std::string(folder) + "/" + std::to_string(getpid());
    const int fd = open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        std::abort();
    }
    close(fd);
    for (int waited = 0; waited < 5000 && marksIn(folder) < runs; ++waited) {
        usleep(1000);
    }
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, std::size_t count)
{
    static const auto realWrite = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    static const char* const marks = std::getenv("KESTREL_TEST_HOLD_MARKS");
    if (marks != nullptr && !writeHeld && fd > 2) {
        struct stat status {};
        if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
            writeHeld = true;
            const char* const runs = std::getenv("KESTREL_TEST_HOLD_FOR");
            markAndWait(marks, runs != nullptr ? std::strtoul(runs, nullptr, 10) : 2);
        }
    }
    return realWrite(fd, buffer, count);
}

extern "C" std::size_t fread(void* buffer, std::size_t size, std::size_t count, std::FILE* stream)
{
    static const auto realFread = reinterpret_cast<FreadFunction>(dlsym(RTLD_NEXT, "fread"));
    static const long long at = faultOffset();
    if (!faultDone && at >= 0) {
        const long position = std::ftell(stream);
        if (position >= 0 && position <= at && at < position + static_cast<long long>(size * count)) {
            const char* shrinkPath = std::getenv("KESTREL_TEST_SHRINK_PATH");
            if (shrinkPath != nullptr) {
                faultDone = true;
                if (truncate(shrinkPath, at) != 0) {
                    std::abort();
                }
                // What the stream holds read ahead is gone from the file too.
                std::fseek(stream, position, SEEK_SET);
            } else {
                // Writing to a stream opened for reading sets its error flag,
                // as a failed read does.
                (void)std::fputc(0, stream);
                errno = EIO;
                return 0;
            }
        }
    }
    return realFread(buffer, size, count, stream);
}
