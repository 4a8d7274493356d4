#include "fuzz/fuzz_input_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

const std::string& fuzzScratchFolder()
{
    static const std::string folder = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "kestrel-fuzz-XXXXXX").string();
        if (mkdtemp(templ.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        return templ;
    }();
    return folder;
}

std::string writeFuzzInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzScratchFolder() + "/input.d88";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return {};
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) {
        return {};
    }
    return path;
}
