#pragma once

#include <cstdint>
#include <cstdio>

// Prints the lines of one image's report: each line starts "image N: " and
// ends with a line end, both written here only, so that a new fact is one
// line() call, or a few add() calls and an end(). The formats are printf's;
// one without values is printed as it stands.
class ReportPrinter {
public:
    ReportPrinter(std::FILE* out, int image) : out_(out), image_(image) {}

    // A whole line of printf text.
    template <typename... Values>
    void line(const char* format, Values... values)
    {
        add(format, values...);
        end();
    }

    // Parts of one line, started by the first of them and ended by end().
    template <typename... Values>
    ReportPrinter& add(const char* format, Values... values)
    {
        startLine();
        if constexpr (sizeof...(Values) == 0) {
            std::fputs(format, out_);
        } else {
            std::fprintf(out_, format, values...);
        }
        return *this;
    }
    // The bytes between double quotes, as printQuotedBytes shows them.
    ReportPrinter& addQuoted(const std::uint8_t* bytes, int count);
    // "N (0xXXXXXXXX)", the hex digits those of the 32-bit value.
    ReportPrinter& addNumberAndHex(int value);
    void end();

private:
    void startLine();

    std::FILE* out_;
    int image_;
    bool inLine_ = false;
};
