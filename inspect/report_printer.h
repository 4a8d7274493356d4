#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// printf's format checks for a function of our own. MinGW-w64's C++ library
// prints through its own, C99-conforming printf, which its headers name.
#if defined(__MINGW_PRINTF_FORMAT)
#define KESTREL_PRINTF_LIKE(formatIndex, firstValue) \
    __attribute__((format(__MINGW_PRINTF_FORMAT, formatIndex, firstValue)))
#else
#define KESTREL_PRINTF_LIKE(formatIndex, firstValue) __attribute__((format(printf, formatIndex, firstValue)))
#endif

// Prints the lines of one image's report: each line starts "image N: " and
// ends with a line end, both written here only, so that a new fact is one
// line() call, or a few add() calls and an end(). The formats are printf's,
// checked by the compiler at every call.
class ReportPrinter {
public:
    ReportPrinter(std::FILE* out, int image) : out_(out), image_(image) {}

    // A whole line of printf text. (The first argument of a member is this.)
    // C's variadic form, for the sake of the format checks.
    // NOLINTNEXTLINE(cert-dcl50-cpp)
    void line(const char* format, ...) KESTREL_PRINTF_LIKE(2, 3);

    // Parts of one line, started by the first of them and ended by end().
    // NOLINTNEXTLINE(cert-dcl50-cpp)
    ReportPrinter& add(const char* format, ...) KESTREL_PRINTF_LIKE(2, 3);
    // The bytes between double quotes, as printQuotedBytes shows them.
    ReportPrinter& addQuoted(const std::uint8_t* bytes, int count);
    // "N (0xXXXXXXXX)", the hex digits those of the 32-bit value.
    ReportPrinter& addNumberAndHex(int value);
    // Text already put together, as it stands (a long listing, piece by piece).
    ReportPrinter& addText(const char* text, std::size_t size);
    void end();

private:
    void startLine();

    std::FILE* out_;
    int image_;
    bool inLine_ = false;
};
