#include "platform/shift_jis.h"

#include <iconv.h>

#include <new>
#include <vector>

namespace platform {

namespace {

// iconv_open's failure is (iconv_t)-1.
bool failed(iconv_t converter)
{
    return converter == reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
}

// The converter, opened on the first call that finds it closed and then
// kept for the life of the process. glibc loads it from a module of its
// own: short of memory, the load fails with EINVAL as if there were none.
iconv_t shiftJisConverter()
{
    static iconv_t converter = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
    if (failed(converter)) {
        converter = iconv_open("UTF-8", "CP932");
    }
    // The web page's C library (musl) has no CP932, only its Shift_JIS: the
    // same for JIS X 0201 and JIS X 0208, without the NEC and IBM rows.
    if (failed(converter)) {
        converter = iconv_open("UTF-8", "SHIFT_JIS");
    }
    if (failed(converter)) {
        throw std::bad_alloc();
    }
    return converter;
}

}  // namespace

std::optional<std::string> decodeShiftJis(const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0) {
        return std::string{};
    }
    iconv_t converter = shiftJisConverter();
    // A character of one or two bytes takes at most three in UTF-8.
    std::vector<char> in(bytes, bytes + size);
    std::vector<char> out(3 * size + 4);
    char* inNext = in.data();
    std::size_t inLeft = in.size();
    char* outNext = out.data();
    std::size_t outLeft = out.size();
    // Each call starts from the converter's initial state.
    (void)iconv(converter, nullptr, nullptr, nullptr, nullptr);
    const std::size_t converted = iconv(converter, &inNext, &inLeft, &outNext, &outLeft);
    if (converted == static_cast<std::size_t>(-1) || inLeft != 0) {
        return std::nullopt;
    }
    return std::string(out.data(), outNext);
}

}  // namespace platform
