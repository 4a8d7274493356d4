/*
 * Tells which disk a label belongs to by comparing it with the three known ones in turn;
 * labelBytes must hold at least 43 bytes.
 */
#include "kestrel/disk_labels.h"

#include <cstring>

namespace {

bool carries(const std::uint8_t* labelBytes, const char* label)
{
    return std::memcmp(labelBytes, label, labelLength) == 0;
}

}  // namespace

DiskKind recogniseDisk(const std::uint8_t* labelBytes)
{
    if (carries(labelBytes, masterLabel)) {
        return DiskKind::master;
    }
    if (carries(labelBytes, dataLabel)) {
        return DiskKind::data;
    }
    if (carries(labelBytes, userLabel)) {
        return DiskKind::user;
    }
    return DiskKind::none;
}
