#pragma once

#include <cstdio>
#include <cstring>

// What the command lines of the tools have in common: their names, their
// --version line and the test for an option.

inline constexpr char extractToolName[] = "kestrel-extract";
inline constexpr char inspectToolName[] = "kestrel-inspect";
inline constexpr char storeToolName[] = "kestrel-store";

// The project's version, "1.0.0".
const char* projectVersion();

// "NAME VERSION", the project's version, and a line end.
void printVersion(std::FILE* out, const char* toolName);

// Whether a command-line argument is exactly this option.
inline bool is(const char* argument, const char* option)
{
    return std::strcmp(argument, option) == 0;
}
