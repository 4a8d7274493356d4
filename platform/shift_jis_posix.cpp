#include "platform/shift_jis.h"

#include <iconv.h>

#include <vector>

namespace platform {

std::optional<std::string> decodeShiftJis(const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0) {
        return std::string{};
    }
    // iconv_open's failure is (iconv_t)-1.
    const auto failed = [](iconv_t converter) {
        return converter == reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
    };
    iconv_t converter = iconv_open("UTF-8", "CP932");
    // The web page's C library (musl) has no CP932, only its Shift_JIS: the
    // same for JIS X 0201 and JIS X 0208, without the NEC and IBM rows.
    if (failed(converter)) {
        converter = iconv_open("UTF-8", "SHIFT_JIS");
    }
    if (failed(converter)) {
        return std::nullopt;
    }
    // A character of one or two bytes takes at most three in UTF-8.
    std::vector<char> in(bytes, bytes + size);
    std::vector<char> out(3 * size + 4);
    char* inNext = in.data();
    std::size_t inLeft = in.size();
    char* outNext = out.data();
    std::size_t outLeft = out.size();
    const std::size_t converted = iconv(converter, &inNext, &inLeft, &outNext, &outLeft);
    iconv_close(converter);
    if (converted == static_cast<std::size_t>(-1) || inLeft != 0) {
        return std::nullopt;
    }
    return std::string(out.data(), outNext);
}

}  // namespace platform
