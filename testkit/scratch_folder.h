#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace d88test {

// Makes a new, empty folder named `prefix` and a random suffix under the
// system's temporary directory, open to its owner only where the system has
// permissions. Throws std::runtime_error when none can be made.
std::filesystem::path makeScratchFolder(const std::string& prefix);

// A fresh folder under the system's temporary directory, removed with
// everything in it when this goes out of scope.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The names of the entries in the folder, as UTF-8, sorted.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path path_;
};

// A file in a folder of its own, so that it never shows among the files a
// run writes; removed with its folder.
class D88File {
public:
    explicit D88File(const std::vector<std::uint8_t>& bytes);
    const std::string& path() const { return path_; }

private:
    ScratchDir dir_;
    std::string path_;
};

}  // namespace d88test
