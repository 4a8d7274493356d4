// Preloaded into a tool under test, this makes one read of its D88 file go
// wrong: the first fread that covers the byte at KESTREL_TEST_FAULT_AT (a
// file offset) either fails with EIO, as a bad disk would, or, when
// KESTREL_TEST_SHRINK_PATH names the file, finds it cut off at that byte,
// as if someone else had truncated it just then.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

using FreadFunction = std::size_t (*)(void*, std::size_t, std::size_t, std::FILE*);

long long faultOffset()
{
    const char* at = std::getenv("KESTREL_TEST_FAULT_AT");
    return at == nullptr ? -1 : std::atoll(at);
}

bool faultDone = false;

}  // namespace

extern "C" std::size_t fread(void* buffer, std::size_t size, std::size_t count, std::FILE* stream)
{
    static const auto realFread = reinterpret_cast<FreadFunction>(dlsym(RTLD_NEXT, "fread"));
    static const long long at = faultOffset();
    if (!faultDone && at >= 0) {
        const long position = std::ftell(stream);
        if (position >= 0 && position <= at && at < position + static_cast<long long>(size * count)) {
            faultDone = true;
            const char* shrinkPath = std::getenv("KESTREL_TEST_SHRINK_PATH");
            if (shrinkPath != nullptr) {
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
