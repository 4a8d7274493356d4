#pragma once

#include <cstdint>
#include <vector>

#include "reader/d88_reader.h"
#include "platform/file_system.h"

// Bytes that take the place of the D88 file's own at `offset`.
struct BytePatch {
    std::int64_t offset;
    std::vector<std::uint8_t> bytes;
};

// The D88 file open in `reader`, byte for byte, with the patches laid over
// it: the contents of the file kestrel-store writes. It is read through the
// reader in pieces, so that a file of any size takes little memory. The
// copy gives up (and no file is written) when a read fails or the file is
// no longer the one the run opened: `inputFault` then says so. Once the
// copy is whole the reader is closed, so that the file can be replaced.
class PatchedCopy final : public platform::FileContents {
public:
    PatchedCopy(D88Reader& reader, const char* path, const platform::FileSnapshot& input,
                std::vector<BytePatch> patches);

    int writeTo(platform::ByteSink& sink) override;
    bool inputFault() const { return inputFault_; }

private:
    D88Reader& reader_;
    const char* path_;
    platform::FileSnapshot input_;
    std::vector<BytePatch> patches_;
    bool inputFault_ = false;
};
