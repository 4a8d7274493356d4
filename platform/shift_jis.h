#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The text of Shift_JIS bytes (code page 932, as Japanese PCs wrote it) in
// UTF-8, or nothing when they are not valid Shift_JIS.
std::optional<std::string> decodeShiftJis(const std::uint8_t* bytes, std::size_t size);

}  // namespace platform
