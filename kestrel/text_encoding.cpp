/*
 * Converts Shift_JIS text to UTF-8, checks that a text converts without loss, and matches the
 * names of the encoding choices. decode walks the bytes once and hands each character to a
 * visitor: shiftJisToUtf8 appends it to a string, convertsWhole only looks for U+FFFD. As both use
 * the same walk, the check judges exactly the characters the conversion would write. Two-byte
 * codes are computed where a range runs in step with Unicode, and looked up in the two tables
 * otherwise.
 */
#include "kestrel/text_encoding.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>
#include <cstdint>

namespace {

// Doubles as the failure signal convertsWhole looks for, so no table entry may map to it.
constexpr char32_t replacement = 0xFFFD;

struct Pair {
    std::uint16_t shiftJis;
    char32_t unicode;
};

// Row 1 of JIS X 0208 as far as the tools' texts may want it.
constexpr std::array<Pair, 20> punctuation{{
    {0x8140, 0x3000}, {0x8141, 0x3001}, {0x8142, 0x3002}, {0x8143, 0xFF0C}, {0x8144, 0xFF0E},
    {0x8145, 0x30FB}, {0x8146, 0xFF1A}, {0x8147, 0xFF1B}, {0x8148, 0xFF1F}, {0x8149, 0xFF01},
    {0x815B, 0x30FC}, {0x815C, 0x2015}, {0x815E, 0xFF0F}, {0x8169, 0xFF08}, {0x816A, 0xFF09},
    {0x8175, 0x300C}, {0x8176, 0x300D}, {0x8177, 0x300E}, {0x8178, 0x300F}, {0x817B, 0xFF0B},
}};

// The kanji of the tools' texts, and a few more that messages about
// files are made of. A text with a kanji missing here fails its test.
constexpr std::array<Pair, 45> kanji{{
    {0x88EA, 0x4E00}, {0x89BA, 0x4E0B}, {0x8A4A, 0x958B}, {0x8AAE, 0x5B8C}, {0x8AB7, 0x63DB},
    {0x8CA9, 0x898B}, {0x8CE3, 0x5F8C}, {0x8CF7, 0x529F}, {0x8CF8, 0x52B9}, {0x8D9E, 0x8FBC},
    {0x8DED, 0x524A}, {0x8E7E, 0x6B62}, {0x8E9A, 0x5B57}, {0x8EAF, 0x8B58}, {0x8EB8, 0x5931},
    {0x8F49, 0x7D42}, {0x8F6F, 0x51FA}, {0x8F91, 0x66F8}, {0x8F9C, 0x9664}, {0x8FE3, 0x4E0A},
    {0x9094, 0x6570}, {0x90AC, 0x6210}, {0x914F, 0x524D}, {0x9153, 0x5168}, {0x91AB, 0x8DB3},
    {0x91B6, 0x5B58}, {0x9286, 0x4E2D}, {0x93C7, 0x8AAD}, {0x93FC, 0x5165}, {0x9446, 0x8A8D},
    {0x945C, 0x80FD}, {0x9473, 0x6557}, {0x9573, 0x4E0D}, {0x9574, 0x4ED8}, {0x9594, 0x90E8},
    {0x95C2, 0x9589}, {0x95CF, 0x5909}, {0x95DB, 0x4FDD}, {0x96B3, 0x7121}, {0x96BC, 0x540D},
    {0x9765, 0x5BB9}, {0x9797, 0x89A7}, {0x97B9, 0x4E86}, {0x97CA, 0x91CF}, {0x97CD, 0x529B},
}};

template <std::size_t size>
const Pair* find(const std::array<Pair, size>& table, std::uint16_t code)
{
    const auto* found = std::find_if(table.begin(), table.end(), [code](const Pair& pair) { return pair.shiftJis == code; });
    return found != table.end() ? found : nullptr;
}

char32_t lookUp(std::uint16_t code)
{
    if (const Pair* pair = find(punctuation, code)) {
        return pair->unicode;
    }
    if (const Pair* pair = find(kanji, code)) {
        return pair->unicode;
    }
    return replacement;
}

// The character of a two-byte code, or U+FFFD.
char32_t twoByte(unsigned lead, unsigned trail)
{
    // Lead byte first, as in the tables: 0x94 and 0x46 make 0x9446, which the kanji table gives as
    // U+8A8D.
    const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
    if (lead == 0x82) {
        if (trail >= 0x4F && trail <= 0x58) {
            return 0xFF10 + (trail - 0x4F);  // full-width digits
        }
        if (trail >= 0x60 && trail <= 0x79) {
            return 0xFF21 + (trail - 0x60);  // full-width capitals
        }
        if (trail >= 0x81 && trail <= 0x9A) {
            return 0xFF41 + (trail - 0x81);  // full-width small letters
        }
        // For example, trail 0xF0 is 0x51 past 0x9F, giving U+3092.
        if (trail >= 0x9F && trail <= 0xF1) {
            return 0x3041 + (trail - 0x9F);  // hiragana
        }
        return replacement;
    }
    if (lead == 0x83) {
        // Katakana: the trail bytes skip 0x7F.
        if (trail >= 0x40 && trail <= 0x7E) {
            return 0x30A1 + (trail - 0x40);
        }
        // Trail 0x7E above ends at U+30DF, so 0x80 carries on at U+30E0 with no gap.
        if (trail >= 0x80 && trail <= 0x96) {
            return 0x30E0 + (trail - 0x80);
        }
        return replacement;
    }
    return lookUp(code);
}

bool isLeadByte(unsigned byte)
{
    // The gap between the two ranges holds the single-byte half-width katakana, which decode takes
    // before it asks here.
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool isTrailByte(unsigned byte)
{
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

// Three bytes are the most written, enough up to U+FFFF; the tables and ranges here stay below
// that. U+8A8D becomes E8 AA 8D.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Calls `visit` with each character of `text`, U+FFFD for what is none.
template <typename Visit>
void decode(std::string_view text, Visit visit)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            visit(static_cast<char32_t>(byte));
        } else if (byte >= 0xA1 && byte <= 0xDF) {
            visit(static_cast<char32_t>(0xFF61 + (byte - 0xA1)));  // half-width katakana
        } else if (isLeadByte(byte) && i + 1 < text.size()
                   && isTrailByte(static_cast<unsigned char>(text[i + 1]))) {
            visit(twoByte(byte, static_cast<unsigned char>(text[i + 1])));
            // A trail byte can have an ASCII value such as 0x5C, so it is passed over with its
            // lead even when the pair gave U+FFFD; otherwise it would be read again as a character
            // of its own.
            ++i;
        } else {
            // Only this one byte is given up: 0x82 before a newline yields U+FFFD, and the newline
            // is then decoded as itself.
            visit(replacement);
        }
    }
}

}  // namespace

bool parseEncodingChoice(const char* text, EncodingChoice& choice)
{
    using Name = std::pair<const char*, EncodingChoice>;
    constexpr Name names[] = {
        {"auto", EncodingChoice::automatic}, {"shift_jis", EncodingChoice::shiftJis},
        {"shift-jis", EncodingChoice::shiftJis}, {"sjis", EncodingChoice::shiftJis},
        {"utf-8", EncodingChoice::utf8}, {"utf8", EncodingChoice::utf8},
    };
    std::string lower;
    for (const char* c = text; *c != '\0'; ++c) {
        // Only ASCII capitals are lowered, by hand, so the locale has no say in which names match.
        lower.push_back(*c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c);
    }
    const auto* found =
        std::find_if(std::begin(names), std::end(names), [&lower](const Name& name) { return lower == name.first; });
    if (found == std::end(names)) {
        return false;
    }
    choice = found->second;
    return true;
}

std::string shiftJisToUtf8(std::string_view text)
{
    std::string out;
    // Two bytes mostly become three, hence half as much again. Half-width katakana grow from one
    // byte to three, and the string then grows by itself.
    out.reserve(text.size() + text.size() / 2);
    decode(text, [&out](char32_t c) { appendUtf8(out, c); });
    return out;
}

bool convertsWhole(std::string_view text)
{
    bool whole = true;
    // The walk cannot stop early, so the result is carried along; an empty text counts as whole.
    decode(text, [&whole](char32_t c) { whole = whole && c != replacement; });
    return whole;
}
