// The conversions between the tools' UTF-8 names and Windows' UTF-16 ones,
// run on every system, and the temporary name made of a name beyond ASCII.
#include "platform/utf16_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/temporary_name.h"

namespace {

std::u16string toUtf16(const std::string& text, bool& converted)
{
    std::u16string wide;
    converted = platform::utf8ToUtf16(text, wide);
    return wide;
}

}  // namespace

TEST(Utf16Names, EveryNameGoesThereAndBackUnchanged)
{
    struct Case {
        const char* what;
        std::string utf8;
        std::u16string utf16;
    };
    const std::vector<Case> cases = {
        {"empty", "", u""},
        {"ASCII", "PROG", u"PROG"},
        {"two-byte", "\xc3\xa9t\xc3\xa9", u"\u00e9t\u00e9"},
        {"Japanese", "\xe9\x9f\xb3\xe6\xa5\xbd.d88", u"\u97f3\u697d.d88"},
        {"beyond 16 bits", "\xf0\x9f\x8e\xb5", u"\U0001F3B5"},
        {"last code point", "\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
        // What a Windows name may hold and no UTF-8 can: a surrogate alone.
        {"lone high surrogate", "a\xed\xa0\x80z", std::u16string{u'a', char16_t{0xD800}, u'z'}},
        {"lone low surrogate", "\xed\xbf\xbf", std::u16string{char16_t{0xDFFF}}},
        {"low before high", "\xed\xb0\x80\xed\xa0\x80", std::u16string{char16_t{0xDC00}, char16_t{0xD800}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool converted = false;
        EXPECT_EQ(toUtf16(c.utf8, converted), c.utf16);
        EXPECT_TRUE(converted);
        EXPECT_EQ(platform::utf16ToUtf8(std::u16string_view(c.utf16)), c.utf8);
    }
}

TEST(Utf16Names, BytesThatAreNoUtf8AreRefused)
{
    const std::vector<std::string> faults = {
        "\x80",              // a continuation byte first
        "a\xc3",             // cut short
        "\xe9\x9f",          // cut short
        "\xc3\x28",          // no continuation byte
        "\xc0\xaf",          // an overlong '/'
        "\xe0\x80\xaf",      // the same in three bytes
        "\xf4\x90\x80\x80",  // past U+10FFFF
        "\xf8\x88\x80\x80\x80",
        "\xff",
        // A pair spelt as two surrogates: the other direction writes the
        // four-byte form, so this spelling of it is refused.
        "\xed\xa0\xbd\xed\xbe\xb5",
    };
    for (const std::string& fault : faults) {
        SCOPED_TRACE(testing::PrintToString(fault));
        bool converted = true;
        (void)toUtf16(fault, converted);
        EXPECT_FALSE(converted);
    }
}

// The temporary name keeps at most 15 bytes of the name and never cuts a
// character in two, so that it converts as its name does.
TEST(Utf16Names, TemporaryNameOfAJapaneseNameIsUtf8)
{
    // "音楽セット.d88": three bytes a character, the sixth cut at byte 15.
    const char* name = "\xe9\x9f\xb3\xe6\xa5\xbd\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88.d88";
    char temporary[platform::temporaryNameSize];
    platform::makeTemporaryName(name, 0x0123456789abcdefu, temporary);
    EXPECT_STREQ(temporary, ".kestrel-\xe9\x9f\xb3\xe6\xa5\xbd\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88-0123456789abcdef");

    const char* longer = "ab\xe9\x9f\xb3\xe6\xa5\xbd\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88";
    platform::makeTemporaryName(longer, 1, temporary);
    EXPECT_STREQ(temporary, ".kestrel-ab\xe9\x9f\xb3\xe6\xa5\xbd\xe3\x82\xbb\xe3\x83\x83-0000000000000001");
    std::u16string wide;
    EXPECT_TRUE(platform::utf8ToUtf16(temporary, wide));

    platform::makeTemporaryName("MUS01P", 2, temporary);
    EXPECT_STREQ(temporary, ".kestrel-MUS01P-0000000000000002");
}
