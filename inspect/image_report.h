#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "reader/header_judgement.h"
#include "kestrel/disk_labels.h"
#include "kestrel/recognised_disks.h"
#include "kestrel/run_rules.h"
#include "inspect/checksums.h"
#include "kestrel/flagged_bytes.h"
#include "inspect/image_check.h"
#include "kestrel/plan_read.h"

// What kestrel-inspect finds out about one image, before it is written as
// text or JSON. Both forms say the same from these facts.

// One read of the image: the label sector's, or one of its plan.
struct ReadReport {
    std::string what;  // "label sector", "PROG", "P region", "F region"
    PlanReadCheck check;
    // When the read stops at a sector its track does not list, but the
    // track holds one with the same C, H and R: that one's size code.
    int otherSizeCode = -1;
    // The flagged sectors the read asks for.
    std::vector<FlaggedSector> flagged;
};

// A file kestrel-extract would write from the image, or a read that
// leaves its files unwritten (`written` false; `name` empty for a region).
struct FileReport {
    std::string name;
    std::string read;  // the read its bytes come from: "PROG", "P region", ...
    bool written = true;
    bool fromRegion = false;  // a MUS file, from a region's directory
    int offset = 0;
    int size = 0;
    bool pastRegion = false;  // it reaches past the bytes its region read
    Checksums checksums;      // of the bytes kestrel-extract writes
    // The flagged sectors it takes bytes from.
    std::vector<FlaggedSector> flagged;
};

// The checksums of an image's own bytes: from its offset, its disk size
// long, which is what the disk is as a file of its own.
struct ImageChecksums {
    enum class Scope {
        image,      // the image's own bytes
        toFileEnd,  // the disk size runs past the end of the file: what is there
        none,       // the disk size is smaller than a header
    };
    Scope scope = Scope::none;
    std::int64_t bytes = 0;
    Checksums sums;
};

struct ImageReport {
    int index = 0;
    std::int64_t offset = 0;
    // The name, as the reader takes it: the name field's bytes up to the
    // first zero, at most 16.
    std::string name;
    int mediaType = 0;
    int writeProtection = 0;
    int diskSize = 0;
    int tracksPresent = 0;
    int trackTableLength = 0;
    ImageChecksums checksums;
    ImageJudgement judgement;

    // False for an image that is not D88 and carries no label of the set:
    // its reads are not reported.
    bool readsReported = true;
    ReadReport label;
    std::array<std::uint8_t, labelLength> labelBytes{};
    const RecognisedDisk* disk = nullptr;
    std::vector<ReadReport> reads;  // the plan's, in its order
    std::vector<FileReport> files;  // in the order kestrel-extract writes them

    // What kestrel-extract would do with it.
    ImageAction action = ImageAction::passOver;
    bool visited = true;       // false: the run stopped at an earlier image
    int stopImage = -1;        // when not visited: where the run stopped
    std::string stopRegion;    // with stopRun: the region that yields nothing

    ImageCheck check;
};
