/*
 * Decodes in two steps, code page 932 to UTF-16 and then UTF-16 to UTF-8, telling invalid bytes
 * (no value) from a failing system call (std::bad_alloc).
 */
#include "platform/shift_jis.h"

#include <windows.h>

#include <climits>
#include <new>
#include <vector>

namespace platform {

std::optional<std::string> decodeShiftJis(const std::uint8_t* bytes, std::size_t size)
{
    // MultiByteToWideChar fails on a length of zero, so empty input is answered before it.
    if (size == 0) {
        return std::string{};
    }
    if (size > INT_MAX / 3) {
        return std::nullopt;
    }
    constexpr UINT shiftJis = 932;
    const char* in = reinterpret_cast<const char*>(bytes);
    const int inSize = static_cast<int>(size);
    // A character of one or two bytes gives one UTF-16 unit, and a unit at most three UTF-8 bytes:
    // 82 A0 becomes 3042, then E3 81 82.
    std::vector<wchar_t> wide(size);
    const int wideSize = MultiByteToWideChar(shiftJis, MB_ERR_INVALID_CHARS, in, inSize, wide.data(), inSize);
    if (wideSize <= 0) {
        // Bytes that are not Shift_JIS; anything else is the system's
        // tables failing to load.
        if (GetLastError() == ERROR_NO_UNICODE_TRANSLATION) {
            return std::nullopt;
        }
        throw std::bad_alloc();
    }
    std::vector<char> out(3 * size + 4);
    const int outSize = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, out.data(),
                                            static_cast<int>(out.size()), nullptr, nullptr);
    if (outSize <= 0) {
        throw std::bad_alloc();
    }
    return std::string(out.data(), static_cast<std::size_t>(outSize));
}

}  // namespace platform
