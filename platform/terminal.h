#pragma once

#include <cstdio>

// What the tools need to know of a terminal, to speak to it in its own
// character set.
namespace platform {

// Whether `stream` (the standard output or error) is a terminal: on
// Windows, a console.
bool isTerminal(std::FILE* stream);

// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) takes UTF-8 as its
// character set. The program's own locale is left as it was.
bool localeIsUtf8();

}  // namespace platform
