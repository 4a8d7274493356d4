#pragma once

#include "kestrel/run_rules.h"
#include "kestrel/flagged_bytes.h"

// What a run of kestrel-extract carries from one image to the next.
struct ExtractorState {
    RunRules rules;
    int stopImage = -1;  // the image the run stops at; -1: none yet
    // The work buffer after the reads of the images visited so far.
    FlaggedBytes buffer;
    bool anyFlagged = false;
};
