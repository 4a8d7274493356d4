#include "kestrel/message_output.h"

#include <cstdarg>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "platform/console.h"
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
    if (terminal && platform::terminalsTakeText()) {
        // A Windows console is given text, not bytes: it shows every
        // character whatever its code page.
        style.encoding = TextEncoding::utf8;
        return style;
    }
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
namespace {

// The message made whole and handed to the platform in one piece: a console
// that takes text gets it as text, any other stream in one write, never a
// byte at a time. Should a long one find no memory, it goes out as the C
// library writes it.
void writeFormatted(std::FILE* stream, const char* format, std::va_list arguments)
{
    std::va_list again;
    va_copy(again, arguments);
    char small[512];
    const int length = std::vsnprintf(small, sizeof small, format, arguments);
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
        platform::writeMessage(stream, std::string_view(small, static_cast<std::size_t>(length)));
    } else if (length >= 0) {
        const std::size_t size = static_cast<std::size_t>(length) + 1;
        const std::unique_ptr<char[]> large(new (std::nothrow) char[size]);
        if (large) {
            (void)std::vsnprintf(large.get(), size, format, again);
            platform::writeMessage(stream, std::string_view(large.get(), size - 1));
        } else {
            (void)std::vfprintf(stream, format, again);
        }
    }
    va_end(again);
}

}  // namespace

void printMessage(std::FILE* stream, const char* format, ...)  // NOLINT(cert-dcl50-cpp)
{
    beforeWriting(stream);
    std::va_list arguments;
    va_start(arguments, format);
    // Shift_JIS is the tools' own: nothing is converted.
    if (encodingOf(stream) == TextEncoding::utf8) {
        const std::string own = shiftJisToUtf8(format);
        writeFormatted(stream, own.c_str(), arguments);
    } else {
        writeFormatted(stream, format, arguments);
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
        platform::writeMessage(stream, shiftJisToUtf8(text));
    } else {
        platform::writeMessage(stream, text);
    }
    noteOutputFailure(stream);
}
