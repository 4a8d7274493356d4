#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The reader takes a path, so each fuzz input is written to a file first.
// Returns the file's path, or an empty string when it could not be written.
std::string writeFuzzInput(const std::uint8_t* data, std::size_t size);

// A folder of the process's own under the system's temporary directory
// ($TMPDIR, else /tmp), made on first use and removed with everything in it
// when the process ends, however it ends.
const std::string& fuzzScratchFolder();
