#include "platform/name_characters.h"

#include <cwctype>
#include <string>
#include <string_view>

#include "platform/utf16_names.h"

namespace platform {

namespace {

// The bytes of the UTF-8 character that starts with `lead`; 0 for a byte
// that starts none.
std::size_t utf8Length(unsigned char lead) noexcept
{
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    return 0;
}

}  // namespace

std::size_t printableNameCharacter(const char* at, std::size_t left) noexcept
{
    const std::size_t length = utf8Length(static_cast<unsigned char>(*at));
    if (length == 0 || length > left) {
        return 0;
    }
    // One character is at most two UTF-16 units, held without allocating.
    std::wstring wide;
    if (!utf8ToUtf16(std::string_view(at, length), wide) || wide.empty()) {
        return 0;
    }
    const std::uint32_t first = static_cast<std::uint16_t>(wide[0]);
    if (wide.size() == 2) {
        // Beyond the 16-bit range, which the C runtime's tables do not reach:
        // a pair prints as one character.
        return length;
    }
    if (first < 0x20 || (first >= 0x7F && first <= 0x9F) || utf16::isHighSurrogate(first)
        || utf16::isLowSurrogate(first) || std::iswprint(static_cast<std::wint_t>(first)) == 0) {
        return 0;
    }
    return length;
}

}  // namespace platform
