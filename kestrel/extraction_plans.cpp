#include "kestrel/extraction_plans.h"

#include <cstdio>

#include "kestrel/work_buffer.h"

namespace {

constexpr FileCut masterCuts[] = {
    {"PROG", {2, 1, 0, 2, 3}, 0, 18432},
};

// The F region starts at the tenth sector of the P region: the two overlap
// by seven sectors, as they lie on the disk.
constexpr MusRegion masterRegions[] = {
    {"P region", {13, 6, 1, 1, 3}, 16384, "MUS", 'P', 12, 10},
    {"F region", {14, 7, 0, 5, 3}, 16384, "MUS", 'F', 12, 11},
};

constexpr MusRegion dataRegions[] = {
    {"P region", {62, 31, 0, 1, 3}, 7168, "MUS", 'P', 1, 11},
    {"F region", {63, 31, 1, 3, 3}, 10240, "MUS", 'F', 1, 11},
};

// Every read goes into the work buffer from its first byte.
constexpr bool fitsWorkBuffer(const FileCut& cut)
{
    return cut.skip >= 0 && cut.size >= 0 && std::size_t(cut.skip) + std::size_t(cut.size) <= workBufferSize;
}
constexpr bool fitsWorkBuffer(const MusRegion& region)
{
    return region.length > 0 && std::size_t(region.length) <= workBufferSize
           && musDirectoryEntrySize * std::size_t(region.entryCount) <= std::size_t(region.length);
}
static_assert(fitsWorkBuffer(masterCuts[0]));
static_assert(fitsWorkBuffer(masterRegions[0]) && fitsWorkBuffer(masterRegions[1]));
static_assert(fitsWorkBuffer(dataRegions[0]) && fitsWorkBuffer(dataRegions[1]));

}  // namespace

void formatMusFileName(const MusRegion& region, int number, char (&name)[musFileNameSize])
{
    // Numbers run up to 22 and prefixes are short, so the name always fits.
    std::snprintf(name, sizeof name, "%s%02d%c", region.namePrefix, number, region.nameForm);
}

const ExtractionPlan masterPlan{masterCuts, masterRegions};
const ExtractionPlan dataPlan{{}, dataRegions};
