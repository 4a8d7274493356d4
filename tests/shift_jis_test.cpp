// Disk names in Shift_JIS, as the JSON report and a UTF-8 terminal show
// them.
#include "platform/shift_jis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

std::optional<std::string> decode(const std::string& bytes)
{
    return platform::decodeShiftJis(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(ShiftJis, DecodesNamesAndRefusesWhatIsNotShiftJis)
{
    // ASCII, katakana (カス), a kanji (漢), half-width katakana (ｶ).
    EXPECT_EQ(decode("KESTREL"), "KESTREL");
    EXPECT_EQ(decode("\x83\x4A\x83\x58"), "\xE3\x82\xAB\xE3\x82\xB9");
    EXPECT_EQ(decode("\x8A\xBF"), "\xE6\xBC\xA2");
    EXPECT_EQ(decode("\xB6"), "\xEF\xBD\xB6");
    EXPECT_EQ(decode(""), "");
    // A lead byte with nothing after it, and one followed by a byte no
    // character has.
    EXPECT_EQ(decode("AB\x83"), std::nullopt);
    EXPECT_EQ(decode("\x83\x20"), std::nullopt);
}

}  // namespace
