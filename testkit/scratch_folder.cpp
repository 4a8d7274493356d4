/*
 * Gives tests folders and D88 files that vanish with the object holding them. A folder gets a
 * random name and is retried while that name is taken; its owner object removes it again on
 * destruction. A D88 file lives in such a folder of its own and goes with it.
 */
#include "testkit/scratch_folder.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace d88test {

std::filesystem::path makeScratchFolder(const std::string& prefix)
{
    namespace fs = std::filesystem;
    // Shared by all calls, so that later names go on from the same random sequence.
    static std::mt19937_64 random{std::random_device{}()};
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // sizeof counts the closing zero byte: 37 - 2 = 35 is the index of '9'.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);

    const fs::path parent = fs::temp_directory_path();
    // create_directory reports false for a name that is taken: try another.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + "-";
        for (int k = 0; k < 10; ++k) {
            name += letters[pick(random)];
        }
        const fs::path folder = parent / name;
        std::error_code error;
        // Other errors give false too, so an unwritable parent uses up all hundred tries before
        // the throw.
        if (fs::create_directory(folder, error)) {
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
            return folder;
        }
    }
    throw std::runtime_error("cannot make a scratch folder in " + parent.string());
}

ScratchDir::ScratchDir() : path_(makeScratchFolder("kestrel-test")) {}

ScratchDir::~ScratchDir()
{
    // Errors go into a code, as an exception leaving a destructor would end the program.
    std::error_code ignored;
    // Tests may leave folders without write permission behind.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        // UTF-8, as the tools take and print names on Windows too.
        const std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    // A directory iterator promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

// dir_ is declared before path_, so the folder exists when path_ is formed, and it is removed even
// if the write below throws.
D88File::D88File(const std::vector<std::uint8_t>& bytes) : path_((dir_.path() / "disks.d88").string())
{
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path_);
    }
}

}  // namespace d88test
