#include "testkit/scratch_folder.h"

#include <random>
#include <stdexcept>
#include <system_error>

namespace d88test {

std::filesystem::path makeScratchFolder(const std::string& prefix)
{
    namespace fs = std::filesystem;
    static std::mt19937_64 random{std::random_device{}()};
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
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
        if (fs::create_directory(folder, error)) {
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
            return folder;
        }
    }
    throw std::runtime_error("cannot make a scratch folder in " + parent.string());
}

}  // namespace d88test
