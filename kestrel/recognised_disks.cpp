#include "kestrel/recognised_disks.h"

#include <array>
#include <cstring>

namespace {

// The announcements are Shift_JIS bytes, written as escapes so that neither
// the source nor the execution character set of the compiler matters; the
// text each one spells stands beside it.

// "DISK 1 (MASTER DISK) を認識しました.\n"
constexpr char masterRecognised[] = "DISK 1 (MASTER DISK) \x82\xf0\x94\x46\x8e\xaf\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n";
// "DISK 2 (DATA DISK) を認識しました.\n"
constexpr char dataRecognised[] = "DISK 2 (DATA DISK) \x82\xf0\x94\x46\x8e\xaf\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n";
// "USER DISK を認識しました.\n"
constexpr char userRecognised[] = "USER DISK \x82\xf0\x94\x46\x8e\xaf\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n";

static_assert(sizeof masterRecognised - 1 == 37);
static_assert(sizeof dataRecognised - 1 == 35);
static_assert(sizeof userRecognised - 1 == 26);

// A user disk is cut by the data disk's plan.
const std::array<RecognisedDisk, 3> recognisedDisks{{
    {.kind = DiskKind::master, .label = masterLabel, .announcement = masterRecognised, .reportName = "master",
     .plan = masterPlan},
    {.kind = DiskKind::data, .label = dataLabel, .announcement = dataRecognised, .reportName = "data",
     .plan = dataPlan},
    {.kind = DiskKind::user, .label = userLabel, .announcement = userRecognised, .reportName = "user",
     .plan = dataPlan},
}};

}  // namespace

const RecognisedDisk* recogniseDisk(const std::uint8_t* labelBytes)
{
    for (const RecognisedDisk& disk : recognisedDisks) {
        if (std::memcmp(labelBytes, disk.label, labelLength) == 0) {
            return &disk;
        }
    }
    return nullptr;
}
