#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The hidden name an output file is written under before it is renamed over
// its own: ".kestrel-" + the name (at most 15 bytes of it, cut where a
// character starts) + "-" + 16 hex digits, so that it says whose it is
// should a run be killed before it could remove it, and matches no output
// name nor another run's.
namespace platform {

inline constexpr std::size_t temporaryNameSize = 64;
// How many names are tried before a create that keeps finding one taken
// gives up.
inline constexpr int temporaryNameAttempts = 100;

// Spreads the bits of `value` over the whole word, so that values drawn from
// a clock, a process id and a counter differ in every digit.
std::uint64_t mixBits(std::uint64_t value);

void makeTemporaryName(const char* name, std::uint64_t randomBits, char (&temporary)[temporaryNameSize]);

// The temporary name for `path` (a name, or a folder and a name), in the
// same folder: what precedes its last separator, then makeTemporaryName of
// what follows it.
std::string temporaryPathFor(const char* path, std::uint64_t randomBits);

}  // namespace platform
