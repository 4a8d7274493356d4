/*
 * Writes report lines straight to the stream, with inLine_ telling whether the current line has
 * its prefix. Each part goes through startLine(), which prints the prefix only once, until end()
 * clears the flag.
 */
#include "inspect/report_printer.h"

#include <cstdarg>

#include "inspect/quoted_bytes.h"

void ReportPrinter::startLine()
{
    if (!inLine_) {
        std::fprintf(out_, "image %d: ", image_);
        inLine_ = true;
    }
}

// After add() calls without an end(), this continues the open line and ends it.
void ReportPrinter::line(const char* format, ...)  // NOLINT(cert-dcl50-cpp)
{
    startLine();
    std::va_list values;
    va_start(values, format);
    std::vfprintf(out_, format, values);
    va_end(values);
    end();
}

ReportPrinter& ReportPrinter::add(const char* format, ...)  // NOLINT(cert-dcl50-cpp)
{
    startLine();
    std::va_list values;
    va_start(values, format);
    std::vfprintf(out_, format, values);
    va_end(values);
    return *this;
}

ReportPrinter& ReportPrinter::addQuoted(const std::uint8_t* bytes, int count)
{
    startLine();
    printQuotedBytes(out_, bytes, count);
    return *this;
}

ReportPrinter& ReportPrinter::addNumberAndHex(int value)
{
    // -1 comes out as "-1 (0xFFFFFFFF)".
    return add("%d (0x%08X)", value, static_cast<unsigned>(static_cast<std::uint32_t>(value)));
}

ReportPrinter& ReportPrinter::addText(const char* text, std::size_t size)
{
    startLine();
    // A failed write shows in the stream's error flag, which the run checks.
    (void)std::fwrite(text, 1, size, out_);
    return *this;
}

void ReportPrinter::end()
{
    // With no part added, the line still gets its prefix.
    startLine();
    std::fputc('\n', out_);
    inLine_ = false;
}
