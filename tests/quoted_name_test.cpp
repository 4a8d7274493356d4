// How a name is printed in a message: plain names as they are, the others
// quoted so that a shell reads them back and a terminal shows them inert.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "kestrel/quoted_name.h"

namespace {

struct Case {
    const char* name;
    const char* printed;
};

// Sets the character set for one test and puts back the C locale after it.
class InLocale {
public:
    explicit InLocale(const char* locale) : set_(std::setlocale(LC_CTYPE, locale) != nullptr) {}
    ~InLocale() { (void)std::setlocale(LC_CTYPE, "C"); }
    InLocale(const InLocale&) = delete;
    InLocale& operator=(const InLocale&) = delete;
    [[nodiscard]] bool set() const { return set_; }

private:
    bool set_;
};

void expectPrinted(const Case& c)
{
    SCOPED_TRACE(c.printed);
    EXPECT_STREQ(QuotedName{c.name}.text(), c.printed);
    EXPECT_EQ(nameNeedsQuoting(c.name), std::string(c.name) != c.printed);
}

TEST(QuotedName, ControlBytesSpacesAndInvalidBytesAreQuotedPlainNamesAreNot)
{
    const Case cases[] = {
        {"DISK.d88", "DISK.d88"},
        {"/home/user/my disks/KESTREL (1).d88", "/home/user/my disks/KESTREL (1).d88"},
        {"it's $HOME \\ \"x\"", "it's $HOME \\ \"x\""},
        {"in\x1b[31mred\nline2\rcr.d88", "'in'$'\\033''[31mred'$'\\n''line2'$'\\r''cr.d88'"},
        {"\nstart", "''$'\\n''start'"},
        {"end\n", "'end'$'\\n'"},
        {"a\x01\x02\x7f" "b", "'a'$'\\001\\002\\177''b'"},
        {"\t\a\b\v\f", "''$'\\t\\a\\b\\v\\f'"},
        {" lead", "' lead'"},
        {"trail ", "'trail '"},
        {"q'\n", "'q'\\'''$'\\n'"},
        {"", "''"},
    };
    for (const Case& c : cases) {
        expectPrinted(c);
    }
}

TEST(QuotedName, BytesOutsideTheCharacterSetAreEscapedInOctal)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows spells names in UTF-8 whatever the locale (the UTF-8 test)";
#endif
    // The C locale's character set is ASCII.
    const InLocale locale{"C"};
    expectPrinted({"\xff.d88", "''$'\\377''.d88'"});
    expectPrinted({"\xe3\x83\x87.d88", "''$'\\343\\203\\207''.d88'"});
}

TEST(QuotedName, PrintableCharactersOfAUtf8LocaleStayOnlyValidOnesDo)
{
    const InLocale locale{"C.UTF-8"};
#ifndef _WIN32
    if (!locale.set()) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
#endif
    // On Windows the names are UTF-8 whatever the locale, and are held so.
    const Case cases[] = {
        {"\xe3\x83\x87\xe3\x82\xa3\xe3\x82\xb9\xe3\x82\xaf.d88", "\xe3\x83\x87\xe3\x82\xa3\xe3\x82\xb9\xe3\x82\xaf.d88"},
        // "音楽の": a byte 0x81 that the Western code page has no character for.
        {"\xe9\x9f\xb3\xe6\xa5\xbd\xe3\x81\xae", "\xe9\x9f\xb3\xe6\xa5\xbd\xe3\x81\xae"},
        {"\xf0\x9f\x8e\xb5", "\xf0\x9f\x8e\xb5"},
        {"\xff.d88", "''$'\\377''.d88'"},
        // A sequence cut short, and C1 controls (NEL, CSI) that a terminal obeys.
        {"x\xe3\x83", "'x'$'\\343\\203'"},
        {"\xc2\x85nel\xc2\x9b", "''$'\\302\\205''nel'$'\\302\\233'"},
    };
    for (const Case& c : cases) {
        expectPrinted(c);
    }
}

// A name in a command the user may paste is one word of it, whatever the
// shell would make of its spaces and specials.
TEST(QuotedName, CommandWordsAreQuotedWhereAShellWouldSplitOrExpandThem)
{
    const InLocale locale{"C.UTF-8"};
#ifdef _WIN32
    const Case cases[] = {
        {"DISK-1_a.d88", "DISK-1_a.d88"},
        {"D:\\Disks\\a.d88", "D:\\Disks\\a.d88"},
        {"my disks\\a.d88", "\"my disks\\a.d88\""},
        {"a&b (1).d88", "\"a&b (1).d88\""},
        {"it's.d88", "\"it's.d88\""},
    };
#else
    const Case cases[] = {
        {"DISK-1_a.d88", "DISK-1_a.d88"},
        {"/home/me/set:2/a+b@c=d%e,f.d88", "/home/me/set:2/a+b@c=d%e,f.d88"},
        {"my disks/a.d88", "'my disks/a.d88'"},
        {"a&b;c|d*e?f.d88", "'a&b;c|d*e?f.d88'"},
        {"$HOME`x`\\y\"z\".d88", "'$HOME`x`\\y\"z\".d88'"},
        {"it's.d88", "'it'\\''s.d88'"},
        {"~x(1)<2>#!{}[].d88", "'~x(1)<2>#!{}[].d88'"},
        {"line\nbreak", "'line'$'\\n''break'"},
    };
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_STREQ(QuotedName(c.name, NameUse::commandWord).text(), c.printed);
        EXPECT_EQ(nameNeedsQuoting(c.name, NameUse::commandWord), std::string(c.name) != c.printed);
    }
    if (locale.set()) {
        EXPECT_STREQ(QuotedName("\xe9\x9f\xb3\xe6\xa5\xbd.d88", NameUse::commandWord).text(),
                     "\xe9\x9f\xb3\xe6\xa5\xbd.d88");
    }
}

TEST(QuotedName, LongNamesAreQuotedWhole)
{
    std::string name(300, 'a');
    name += '\n';
    const std::string expected = "'" + std::string(300, 'a') + "'$'\\n'";
    EXPECT_EQ(QuotedName{name.c_str()}.text(), expected);
    std::string escapes(2000, '\x1b');
    std::string escaped = "''$'";
    for (int i = 0; i < 2000; ++i) {
        escaped += "\\033";
    }
    EXPECT_EQ(QuotedName{escapes.c_str()}.text(), escaped + "'");
}

}  // namespace
