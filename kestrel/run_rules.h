#pragma once

#include "kestrel/disk_labels.h"

// What a run of kestrel-extract does with one image.
enum class ImageAction {
    extract,       // announce it and run its plan
    announceOnly,  // a data or user disk after one was extracted
    passOver,      // not a disk of the set
    stopRun,       // a region of its plan yields no bytes: the run ends, status 1
};

// The rules of a run over the images of a D88 file, in their order: every
// master disk is extracted, a data or user disk only when none was before,
// and a plan region that yields no bytes stops the run. Both tools follow
// the run through one of these.
class RunRules {
public:
    // Before the image's plan runs: extract, announceOnly or passOver.
    ImageAction decide(DiskKind kind) const;
    // Once the plan of an image decide() said to extract has run: extract
    // when it completed, stopRun when it did not.
    ImageAction planRan(DiskKind kind, bool completed);

private:
    bool dataDiskDone_ = false;
};
