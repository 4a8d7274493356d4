#include "platform/name_characters.h"

#include <cwchar>
#include <cwctype>

namespace platform {

namespace {

// The C0 and C1 controls and DEL, whatever a C library's iswprint says of
// them (some call a tab printable).
bool isControl(wchar_t wide) noexcept
{
    return wide < 0x20 || (wide >= 0x7F && wide <= 0x9F);
}

}  // namespace

std::size_t printableNameCharacter(const char* at, std::size_t left) noexcept
{
    std::mbstate_t state{};
    wchar_t wide = 0;
    const std::size_t length = std::mbrtowc(&wide, at, left, &state);
    if (length == 0 || length > left || isControl(wide) || std::iswprint(static_cast<std::wint_t>(wide)) == 0) {
        return 0;
    }
    return length;
}

}  // namespace platform
