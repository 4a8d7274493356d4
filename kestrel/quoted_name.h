#pragma once

#include <cstddef>
#include <memory>

// A file or folder name as every message prints it. A plain name is printed
// as it is. A name that holds a control byte, bytes that are not a printable
// character of the locale's character set (LC_CTYPE, as the tool set it; on
// Windows UTF-8, as the names are: platform/name_characters.h), or
// a space at its start or end is quoted as a POSIX shell reads it back:
// between single quotes, each run of such bytes as $'...' with C escapes
// (\n, \r, \t, ... and \ooo in octal), a quote within as '\'' :
//
//     in<ESC>[31mred<LF>x.d88  ->  'in'$'\033''[31mred'$'\n''x.d88'
//
// so that no name can move the cursor, colour the screen or forge a line.
// It never throws: should the quoted text find no memory, a fixed text says
// that the name is not shown.
//
// A name given as a word of a command the user may paste (the hint
// "kestrel-inspect NAME") is quoted too when it holds a space or a byte a
// shell takes as special: between single quotes on POSIX systems
// ('my disks/a&b.d88'), between double quotes on Windows, where a name can
// hold no double quote or control byte.
enum class NameUse {
    message,
    commandWord,
};

class QuotedName {
public:
    // `name` must outlive the object (a plain name is not copied).
    explicit QuotedName(const char* name, NameUse use = NameUse::message) noexcept;

    QuotedName(const QuotedName&) = delete;
    QuotedName& operator=(const QuotedName&) = delete;

    // NUL-terminated; valid while this object lives.
    [[nodiscard]] const char* text() const noexcept { return text_; }

private:
    static constexpr std::size_t inlineSize = 256;

    const char* text_;
    std::unique_ptr<char[]> allocated_;
    char inline_[inlineSize];
};

// Whether QuotedName quotes `name`.
bool nameNeedsQuoting(const char* name, NameUse use = NameUse::message) noexcept;
