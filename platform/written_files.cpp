#include "platform/written_files.h"

namespace platform {

namespace {

// Far more than the names a run writes into its folders.
constexpr int capacity = 1024;
FileIdentity written[capacity];
int count = 0;

int indexOf(const FileIdentity& file)
{
    for (int i = 0; i < count; ++i) {
        if (written[i] == file) {
            return i;
        }
    }
    return -1;
}

}  // namespace

bool writtenByThisRun(const FileIdentity& file)
{
    return indexOf(file) >= 0;
}

void noteWritten(const FileIdentity& before, const FileIdentity& now)
{
    const int replaced = indexOf(before);
    if (replaced >= 0) {
        written[replaced] = now;
    } else if (count < capacity) {
        written[count++] = now;
    }
}

}  // namespace platform
