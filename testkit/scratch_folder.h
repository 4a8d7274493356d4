#pragma once

#include <filesystem>
#include <string>

namespace d88test {

// Makes a new, empty folder named `prefix` and a random suffix under the
// system's temporary directory, open to its owner only where the system has
// permissions. Throws std::runtime_error when none can be made.
std::filesystem::path makeScratchFolder(const std::string& prefix);

}  // namespace d88test
