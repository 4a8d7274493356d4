// The tools' own Shift_JIS texts in UTF-8, and the choice of encoding.
#include "kestrel/text_encoding.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <iconv.h>
#endif

#include <cstdint>
#include <string>

#include "extract/messages.h"
#include "kestrel/disk_labels.h"
#include "kestrel/recognised_disks.h"

namespace {

#ifndef _WIN32
// The system's own converter, as an independent judge.
std::string iconvToUtf8(const std::string& shiftJis)
{
    iconv_t converter = iconv_open("UTF-8", "SHIFT_JIS");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return "(no converter)";
    }
    std::string in = shiftJis;
    std::string out(16 * in.size() + 16, '\0');
    char* inAt = in.data();
    char* outAt = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const std::size_t result = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1)) {
        return "(not converted)";
    }
    out.resize(out.size() - outLeft);
    return out;
}
#endif

}  // namespace

TEST(TextEncoding, EveryCharacterConvertedIsTheOneTheSystemConverterGives)
{
#ifdef _WIN32
    GTEST_SKIP() << "compares with iconv";
#else
    if (iconvToUtf8("A") != "A") {
        GTEST_SKIP() << "the C library has no Shift_JIS converter";
    }
    int converted = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead < 0xE0) {
            continue;  // single bytes
        }
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            if (!convertsWhole(pair)) {
                continue;
            }
            ++converted;
            EXPECT_EQ(shiftJisToUtf8(pair), iconvToUtf8(pair)) << std::hex << lead << " " << trail;
        }
    }
    for (int single = 0xA1; single <= 0xDF; ++single) {
        const std::string byte{static_cast<char>(single)};
        EXPECT_EQ(shiftJisToUtf8(byte), iconvToUtf8(byte)) << std::hex << single;
    }
    // Punctuation, letters, digits, both kana and the kanji of the table.
    EXPECT_GT(converted, 250);
#endif
}

TEST(TextEncoding, EveryTextOfTheToolsConvertsWhole)
{
    EXPECT_TRUE(convertsWhole(messages::cannotOpen));
    EXPECT_TRUE(convertsWhole(messages::help));
    for (const char* label : {masterLabel, dataLabel, userLabel}) {
        const RecognisedDisk* disk = recogniseDisk(reinterpret_cast<const std::uint8_t*>(label));
        ASSERT_NE(disk, nullptr);
        EXPECT_TRUE(convertsWhole(disk->announcement)) << disk->reportName;
    }
    EXPECT_EQ(shiftJisToUtf8(messages::cannotOpen), "ファイルをオープンできません.\n");
    EXPECT_EQ(shiftJisToUtf8(recogniseDisk(reinterpret_cast<const std::uint8_t*>(masterLabel))->announcement),
              "DISK 1 (MASTER DISK) を認識しました.\n");
}

// ASCII stays ASCII: the backslash and the tilde of the tools' texts and
// of the names they print are not read as the yen sign and the overline.
TEST(TextEncoding, WhatIsNoCharacterBecomesTheReplacementCharacter)
{
    struct Case {
        std::string shiftJis;
        std::string utf8;
    };
    const Case cases[] = {
        {"plain ASCII %s \\ ~\n", "plain ASCII %s \\ ~\n"},
        {"\x82", "\xEF\xBF\xBD"},              // a lead byte at the end
        {"\x82\x20", "\xEF\xBF\xBD "},         // a lead byte before no trail byte
        {"\x80", "\xEF\xBF\xBD"},              // no character at all
        {"\x88\x9F", "\xEF\xBF\xBD"},          // a kanji the table lacks
        {"\xB1", "\xEF\xBD\xB1"},              // half-width katakana
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shiftJisToUtf8(c.shiftJis), c.utf8);
    }
    EXPECT_FALSE(convertsWhole("\x88\x9F"));
}

TEST(TextEncoding, EncodingNames)
{
    struct Case {
        const char* name;
        bool known;
        EncodingChoice choice;
    };
    const Case cases[] = {
        {"auto", true, EncodingChoice::automatic},   {"shift_jis", true, EncodingChoice::shiftJis},
        {"SJIS", true, EncodingChoice::shiftJis},    {"utf-8", true, EncodingChoice::utf8},
        {"UTF8", true, EncodingChoice::utf8},        {"latin1", false, EncodingChoice::automatic},
        {"", false, EncodingChoice::automatic},
    };
    for (const Case& c : cases) {
        EncodingChoice choice = EncodingChoice::automatic;
        EXPECT_EQ(parseEncodingChoice(c.name, choice), c.known) << c.name;
        EXPECT_EQ(choice, c.choice) << c.name;
    }
}
