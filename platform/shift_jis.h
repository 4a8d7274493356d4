#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The text of Shift_JIS bytes (code page 932, as Japanese PCs wrote it) in
// UTF-8, or nothing when they are not valid Shift_JIS. The converter is
// the system's, loaded on the first call and kept; every system the tools
// run on has one, so a failure to load it is a want of memory, thrown as
// std::bad_alloc as any other (never taken for bytes that are not valid).
std::optional<std::string> decodeShiftJis(const std::uint8_t* bytes, std::size_t size);

}  // namespace platform
