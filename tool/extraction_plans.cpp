#include "tool/extraction_plans.h"

namespace {

constexpr FileCut masterCuts[] = {
    {"PROG", {2, 1, 0, 2, 3}, 0, 18432},
};

// The F region starts at the tenth sector of the P region: the two overlap
// by seven sectors, as they lie on the disk.
constexpr MusRegion masterRegions[] = {
    {"P region", {13, 6, 1, 1, 3}, 16384, "MUS%02dP", 12, 10},
    {"F region", {14, 7, 0, 5, 3}, 16384, "MUS%02dF", 12, 11},
};

constexpr MusRegion dataRegions[] = {
    {"P region", {62, 31, 0, 1, 3}, 7168, "MUS%02dP", 1, 11},
    {"F region", {63, 31, 1, 3, 3}, 10240, "MUS%02dF", 1, 11},
};

}  // namespace

const ExtractionPlan masterPlan{masterCuts, masterRegions};
const ExtractionPlan dataPlan{{}, dataRegions};
