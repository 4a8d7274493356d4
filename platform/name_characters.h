#pragma once

#include <cstddef>

// The characters of a name as this system spells the names the tools are
// given (platform/file_system.h): on POSIX in the multibyte character set
// of the locale (LC_CTYPE, as the tool set it), on Windows in UTF-8, since
// platform/command_line.h gives the command line so whatever the code page.
namespace platform {

// How many bytes at `at` (of `left`) make one character that prints as
// itself; 0 when the first byte starts no character, or one that is a
// control (C0, C1, DEL) or not printable.
std::size_t printableNameCharacter(const char* at, std::size_t left) noexcept;

}  // namespace platform
