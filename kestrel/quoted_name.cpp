#include "kestrel/quoted_name.h"

#include <cstring>
#include <new>

#include "platform/name_characters.h"

namespace {

// Where the quoted text goes: counted only on the first pass, written on the
// second.
class QuotedText {
public:
    explicit QuotedText(char* out) noexcept : out_(out) {}

    void put(char c) noexcept
    {
        if (out_ != nullptr) {
            out_[length_] = c;
        }
        ++length_;
    }
    void put(const char* text) noexcept
    {
        while (*text != '\0') {
            put(*text++);
        }
    }
    [[nodiscard]] std::size_t length() const noexcept { return length_; }

private:
    char* out_;
    std::size_t length_ = 0;
};

void putEscaped(QuotedText& out, unsigned char byte) noexcept
{
    switch (byte) {
    case '\a': out.put("\\a"); return;
    case '\b': out.put("\\b"); return;
    case '\t': out.put("\\t"); return;
    case '\n': out.put("\\n"); return;
    case '\v': out.put("\\v"); return;
    case '\f': out.put("\\f"); return;
    case '\r': out.put("\\r"); return;
    default: break;
    }
    out.put('\\');
    out.put(static_cast<char>('0' + (byte >> 6)));
    out.put(static_cast<char>('0' + ((byte >> 3) & 7)));
    out.put(static_cast<char>('0' + (byte & 7)));
}

// On Windows a backslash is a folder's separator, plain in a command word.
#ifdef _WIN32
constexpr bool windowsWords = true;
#else
constexpr bool windowsWords = false;
#endif

// Bytes a shell reads as part of a plain word, wherever they stand: the
// others (space, quotes, $, &, ;, *, ...) are quoted in a command word.
bool plainInCommandWord(unsigned char byte) noexcept
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
           || std::strchr("-_./,:+@%=", byte) != nullptr || byte >= 0x80 || (windowsWords && byte == '\\');
}

void quote(const char* name, std::size_t size, QuotedText& out) noexcept
{
    out.put('\'');
    bool escaping = false;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = platform::printableNameCharacter(name + at, size - at);
        if (length == 0) {
            if (!escaping) {
                out.put("'$'");
                escaping = true;
            }
            putEscaped(out, static_cast<unsigned char>(name[at]));
            ++at;
            continue;
        }
        if (escaping) {
            out.put("''");
            escaping = false;
        }
        if (length == 1 && name[at] == '\'') {
            out.put("'\\''");
        } else {
            for (std::size_t i = 0; i < length; ++i) {
                out.put(name[at + i]);
            }
        }
        at += length;
    }
    // Closes the last run, quoted or escaped.
    out.put('\'');
}

constexpr char notShown[] = "(a name not shown: out of memory)";

#ifdef _WIN32
// The name between double quotes, as cmd and PowerShell read it.
void doubleQuote(const char* name, std::size_t size, QuotedText& out) noexcept
{
    out.put('"');
    for (std::size_t i = 0; i < size; ++i) {
        out.put(name[i]);
    }
    out.put('"');
}
#endif

// A command word on Windows goes between double quotes; what those cannot
// hold inert (a control byte, a byte outside the character set) keeps the
// escaped form, as everywhere else.
void quoteAs(const char* name, std::size_t size, bool commandWord, QuotedText& out) noexcept
{
#ifdef _WIN32
    if (commandWord) {
        doubleQuote(name, size, out);
        return;
    }
#else
    (void)commandWord;
#endif
    quote(name, size, out);
}

bool needsQuotingInMessage(const char* name, std::size_t size) noexcept
{
    if (size == 0 || name[0] == ' ' || name[size - 1] == ' ') {
        return true;
    }
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = platform::printableNameCharacter(name + at, size - at);
        if (length == 0) {
            return true;
        }
        at += length;
    }
    return false;
}

}  // namespace

bool nameNeedsQuoting(const char* name, NameUse use) noexcept
{
    const std::size_t size = std::strlen(name);
    if (needsQuotingInMessage(name, size)) {
        return true;
    }
    if (use == NameUse::commandWord) {
        for (std::size_t i = 0; i < size; ++i) {
            if (!plainInCommandWord(static_cast<unsigned char>(name[i]))) {
                return true;
            }
        }
    }
    return false;
}

QuotedName::QuotedName(const char* name, NameUse use) noexcept : text_(name), inline_{}
{
    if (!nameNeedsQuoting(name, use)) {
        return;
    }
    const std::size_t size = std::strlen(name);
    const bool word = use == NameUse::commandWord && !needsQuotingInMessage(name, size);
    const auto put = [&](QuotedText& out) { quoteAs(name, size, word, out); };
    QuotedText counter{nullptr};
    put(counter);
    char* room = inline_;
    if (counter.length() >= inlineSize) {
        allocated_.reset(new (std::nothrow) char[counter.length() + 1]);
        room = allocated_.get();
        if (room == nullptr) {
            text_ = notShown;
            return;
        }
    }
    QuotedText writer{room};
    put(writer);
    room[writer.length()] = '\0';
    text_ = room;
}
