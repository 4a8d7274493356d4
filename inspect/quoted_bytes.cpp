/*
 * Writes the bytes one at a time by count, so a zero byte is escaped and does not end the text.
 */
#include "inspect/quoted_bytes.h"

namespace {

bool printsAsItself(std::uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\';
}

}  // namespace

void printQuotedBytes(std::FILE* out, const std::uint8_t* bytes, int count)
{
    std::fputc('"', out);
    for (int i = 0; i < count; ++i) {
        if (printsAsItself(bytes[i])) {
            std::fputc(bytes[i], out);
        } else {
            // Byte 0x0A comes out as \x0A.
            std::fprintf(out, "\\x%02X", static_cast<unsigned>(bytes[i]));
        }
    }
    std::fputc('"', out);
}
