#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The one buffer every read of a run goes into, from its first byte. It is
// larger than any MUS directory entry can reach (offset + size <= 2 * 65,535),
// so no piece taken from it ever leaves it.
inline constexpr std::size_t workBufferSize = 409600;
using WorkBuffer = std::array<std::uint8_t, workBufferSize>;

static_assert(workBufferSize >= std::size_t{2} * 65535);
