#pragma once

#include <cstdint>
#include <cstdio>

namespace platform {

// Moves a stream to a byte offset from the start of its file, with 64-bit
// offsets on every system (a long is 32 bits on Windows). False when the
// stream cannot seek there (a pipe, say), with errno set.
bool seekFile(std::FILE* file, std::int64_t offset);

}  // namespace platform
