#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Names travel through the tools as UTF-8 bytes; Windows takes and gives
// them as UTF-16. A Windows name may hold a lone surrogate, which no UTF-8
// can: it travels in the three-byte form UTF-8 would give its code point,
// so that every name the system gives comes back to it unchanged. Both
// conversions are templates over the 16-bit character type, so that the
// tests of every system run them (char16_t) and Windows uses them (wchar_t).
namespace platform {

namespace utf16 {

inline constexpr std::uint32_t highSurrogateFirst = 0xD800;
inline constexpr std::uint32_t lowSurrogateFirst = 0xDC00;
inline constexpr std::uint32_t lowSurrogateLast = 0xDFFF;

inline bool isHighSurrogate(std::uint32_t unit)
{
    return unit >= highSurrogateFirst && unit < lowSurrogateFirst;
}

inline bool isLowSurrogate(std::uint32_t unit)
{
    return unit >= lowSurrogateFirst && unit <= lowSurrogateLast;
}

}  // namespace utf16

// Appends the UTF-16 form of `text` to `wide`. False, with `wide` holding
// what came before the fault, when `text` is not UTF-8 in the form above
// (a stray or missing continuation byte, an overlong form, a code point
// past U+10FFFF, or a surrogate pair spelt as two three-byte forms, which
// the other direction never writes).
template <class WideString>
bool utf8ToUtf16(std::string_view text, WideString& wide)
{
    using Unit = typename WideString::value_type;
    bool lastWasSpeltHighSurrogate = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t length = 0;
        std::uint32_t point = 0;
        std::uint32_t smallest = 0;
        if (lead < 0x80) {
            length = 1;
            point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1Fu;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0Fu;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07u;
            smallest = 0x10000;
        } else {
            return false;
        }
        if (length > text.size() - i) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            point = (point << 6) | (next & 0x3Fu);
        }
        if (point < smallest || point > 0x10FFFF) {
            return false;
        }
        if (utf16::isLowSurrogate(point) && lastWasSpeltHighSurrogate) {
            return false;
        }
        lastWasSpeltHighSurrogate = utf16::isHighSurrogate(point);
        if (point >= 0x10000) {
            point -= 0x10000;
            wide.push_back(static_cast<Unit>(utf16::highSurrogateFirst + (point >> 10)));
            wide.push_back(static_cast<Unit>(utf16::lowSurrogateFirst + (point & 0x3FFu)));
        } else {
            wide.push_back(static_cast<Unit>(point));
        }
        i += length;
    }
    return true;
}

// The UTF-8 form of a UTF-16 name; every name has one.
template <class Unit>
std::string utf16ToUtf8(std::basic_string_view<Unit> wide)
{
    std::string text;
    std::size_t i = 0;
    while (i < wide.size()) {
        std::uint32_t point = static_cast<std::uint16_t>(wide[i]);
        ++i;
        if (utf16::isHighSurrogate(point) && i < wide.size()
            && utf16::isLowSurrogate(static_cast<std::uint16_t>(wide[i]))) {
            point = 0x10000 + ((point - utf16::highSurrogateFirst) << 10)
                    + (static_cast<std::uint16_t>(wide[i]) - utf16::lowSurrogateFirst);
            ++i;
        }
        if (point < 0x80) {
            text.push_back(static_cast<char>(point));
        } else if (point < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (point >> 6)));
            text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | (point >> 12)));
            text.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | (point >> 18)));
            text.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
    }
    return text;
}

}  // namespace platform
