#include "platform/file_system.h"

// The forms of a file write that are the same on every system: each ends in
// the system's own writeFileWith.

namespace platform {

namespace {

// Bytes already in memory, as the contents of a new file.
class BytesContents final : public FileContents {
public:
    BytesContents(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    int writeTo(ByteSink& sink) override { return sink.write(data_, size_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace

FileWriteResult writeFileAs(const char* path, const std::uint8_t* data, std::size_t size, ExistingName existing)
{
    BytesContents contents{data, size};
    return writeFileWith(path, contents, existing);
}

int replaceFile(const char* path, const std::uint8_t* data, std::size_t size)
{
    return writeFileAs(path, data, size, ExistingName::replace).reason;
}

int replaceFileWith(const char* path, FileContents& contents)
{
    return writeFileWith(path, contents, ExistingName::replace).reason;
}

}  // namespace platform
