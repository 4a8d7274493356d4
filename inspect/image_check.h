#pragma once

#include <string>
#include <vector>

#include "kestrel/flagged_bytes.h"

// What the check of one image finds: the flagged sectors its reads ask
// for or its files take bytes from, each once, and those files.
struct ImageCheck {
    std::vector<FlaggedSector> sectors;
    std::vector<std::string> files;

    void addSector(const FlaggedSector& sector);
};
