#include "platform/temporary_name.h"

#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// How much of a name the temporary name carries.
constexpr std::size_t nameBytesKept = 15;

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::uint64_t mixBits(std::uint64_t value)
{
    value += 0x9E3779B97F4A7C15u;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
    return value ^ (value >> 31);
}

void makeTemporaryName(const char* name, std::uint64_t randomBits, char (&temporary)[temporaryNameSize])
{
    // Cut where a character starts, so that the temporary name of a UTF-8
    // name is UTF-8 too, as Windows' wide calls need it.
    std::size_t kept = std::strlen(name);
    if (kept > nameBytesKept) {
        kept = nameBytesKept;
        while (kept > 0 && isContinuationByte(name[kept])) {
            --kept;
        }
    }
    std::snprintf(temporary, sizeof temporary, ".kestrel-%.*s-%016llx", static_cast<int>(kept), name,
                  static_cast<unsigned long long>(randomBits));
}

std::string temporaryPathFor(const char* path, std::uint64_t randomBits)
{
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c) {
#ifdef _WIN32
        const bool separator = *c == '/' || *c == '\\' || *c == ':';
#else
        const bool separator = *c == '/';
#endif
        if (separator) {
            name = c + 1;
        }
    }
    char temporary[temporaryNameSize];
    makeTemporaryName(name, randomBits, temporary);
    return std::string(path, static_cast<std::size_t>(name - path)) + temporary;
}

}  // namespace platform
