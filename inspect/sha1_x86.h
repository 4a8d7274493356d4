#pragma once

#include <cstddef>
#include <cstdint>

// SHA-1's blocks through the SHA extensions of x86-64 processors, where the
// processor has them: several times as fast as the portable rounds.
namespace sha1x86 {

// Whether this processor has the SHA extensions (and SSSE3 and SSE4.1);
// false where the build is not for x86-64.
bool available();

// Runs `count` 64-byte blocks of `bytes` through `state` (the five words of
// SHA-1). Only when available().
void blocks(std::uint32_t* state, const std::uint8_t* bytes, std::size_t count);

}  // namespace sha1x86
