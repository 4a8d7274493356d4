#pragma once

#include <cstdint>
#include <cstdio>

// Prints bytes between double quotes as plain text: printable ASCII as it
// is, every other byte (and the quote and the backslash themselves) as
// \xNN with two upper-case hex digits, so that any bytes come out as
// unambiguous UTF-8.
void printQuotedBytes(std::FILE* out, const std::uint8_t* bytes, int count);
