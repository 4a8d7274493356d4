/*
 * Streams the input file to a sink one window at a time, laying over each window whatever part of
 * a patch falls inside it. After the last window it checks that no read failed and that a fresh
 * snapshot equals the one given at construction, and only then closes the reader. A non-zero
 * result means the copy must not be used, and inputFault tells a bad input from a sink that
 * failed.
 */
#include "store/patched_copy.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

PatchedCopy::PatchedCopy(D88Reader& reader, const char* path, const platform::FileSnapshot& input,
                         std::vector<BytePatch> patches)
    : reader_(reader), path_(path), input_(input), patches_(std::move(patches))
{
}

int PatchedCopy::writeTo(platform::ByteSink& sink)
{
    const auto piece = std::make_unique<std::uint8_t[]>(D88Reader::windowSize);
    for (std::int64_t at = 0; at < input_.size;) {
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(input_.size - at, static_cast<std::int64_t>(D88Reader::windowSize)));
        if (reader_.readBytes(at, piece.get(), wanted) != wanted) {
            inputFault_ = true;
            return EIO;
        }
        const std::int64_t end = at + static_cast<std::int64_t>(wanted);
        for (const BytePatch& patch : patches_) {
            const std::int64_t patchEnd = patch.offset + static_cast<std::int64_t>(patch.bytes.size());
            const std::int64_t from = std::max(at, patch.offset);
            const std::int64_t to = std::min(end, patchEnd);
            // A patch may straddle windows. If windows were 100 bytes long, a patch over bytes 90
            // to 109 would put its first 10 bytes at the end of the first window and the other 10
            // at the start of the second.
            if (from < to) {
                std::copy(patch.bytes.begin() + (from - patch.offset), patch.bytes.begin() + (to - patch.offset),
                          piece.get() + (from - at));
            }
        }
        const int reason = sink.write(piece.get(), wanted);
        if (reason != 0) {
            return reason;
        }
        at = end;
    }
    // The copy is of the file the run read and checked, or it is not made.
    if (reader_.readFailed() || platform::snapshotFile(path_) != input_) {
        inputFault_ = true;
        return EIO;
    }
    // Nothing more is read from it; Windows replaces no file that is open.
    reader_.close();
    return 0;
}
