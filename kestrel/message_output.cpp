#include "kestrel/message_output.h"

#include <cstdarg>
#include <string>

#include "platform/standard_output.h"
#include "platform/terminal.h"

namespace {

struct StreamStyle {
    TextEncoding encoding = TextEncoding::shiftJis;
    bool explains = false;
};

StreamStyle outputStyle;
StreamStyle errorStyle;

StreamStyle styleFor(std::FILE* stream, EncodingChoice choice, bool bareCommandLine, bool localeIsUtf8)
{
    const bool terminal = platform::isTerminal(stream);
    StreamStyle style;
    style.explains = terminal || !bareCommandLine;
    switch (choice) {
    case EncodingChoice::shiftJis:
        style.encoding = TextEncoding::shiftJis;
        break;
    case EncodingChoice::utf8:
        style.encoding = TextEncoding::utf8;
        break;
    case EncodingChoice::automatic:
        style.encoding = terminal && localeIsUtf8 ? TextEncoding::utf8 : TextEncoding::shiftJis;
        break;
    }
    return style;
}

const StreamStyle& styleOf(const std::FILE* stream)
{
    static const StreamStyle other{};
    if (stream == stdout) {
        return outputStyle;
    }
    return stream == stderr ? errorStyle : other;
}

// An error or an explanation stays after the progress it follows.
void beforeWriting(const std::FILE* stream)
{
    if (stream == stderr) {
        (void)std::fflush(stdout);
        noteOutputFailure(stdout);
    }
}

}  // namespace

bool isBareCommandLine(int argc, const char* const* argv)
{
    return argc <= 1 || (argc == 2 && argv[1] != nullptr && argv[1][0] != '-');
}

void setUpMessageStreams(EncodingChoice choice, bool bareCommandLine)
{
    const bool utf8Locale = choice == EncodingChoice::automatic && platform::localeIsUtf8();
    outputStyle = styleFor(stdout, choice, bareCommandLine, utf8Locale);
    errorStyle = styleFor(stderr, choice, bareCommandLine, utf8Locale);
}

TextEncoding encodingOf(const std::FILE* stream)
{
    return styleOf(stream).encoding;
}

bool explains(const std::FILE* stream)
{
    return styleOf(stream).explains;
}

// The converted format differs from `format` only in its bytes above 0x7F:
// every conversion stays as it was, and the compiler has checked those at
// the call.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
void printMessage(std::FILE* stream, const char* format, ...)  // NOLINT(cert-dcl50-cpp)
{
    beforeWriting(stream);
    std::va_list arguments;
    va_start(arguments, format);
    // Shift_JIS is the tools' own: nothing is converted, nothing allocated.
    if (encodingOf(stream) == TextEncoding::utf8) {
        const std::string own = shiftJisToUtf8(format);
        (void)std::vfprintf(stream, own.c_str(), arguments);
    } else {
        (void)std::vfprintf(stream, format, arguments);
    }
    va_end(arguments);
    noteOutputFailure(stream);
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

void putMessage(std::FILE* stream, const char* text)
{
    beforeWriting(stream);
    if (encodingOf(stream) == TextEncoding::utf8) {
        (void)std::fputs(shiftJisToUtf8(text).c_str(), stream);
    } else {
        (void)std::fputs(text, stream);
    }
    noteOutputFailure(stream);
}
