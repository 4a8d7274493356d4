#include "platform/temporary_name.h"

#include <cstdio>

namespace platform {

std::uint64_t mixBits(std::uint64_t value)
{
    value += 0x9E3779B97F4A7C15u;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
    return value ^ (value >> 31);
}

void makeTemporaryName(const char* name, std::uint64_t randomBits, char (&temporary)[temporaryNameSize])
{
    std::snprintf(temporary, sizeof temporary, ".kestrel-%.15s-%016llx", name,
                  static_cast<unsigned long long>(randomBits));
}

}  // namespace platform
