#pragma once

#include <cstddef>
#include <vector>

#include "reader/d88_reader.h"
#include "store/region_sectors.h"

// A track-table entry, other than the one a region sector was found
// through, whose walk reaches bytes of that sector's record: writing the
// record would change what that track reads too.
struct SharedRecord {
    bool found = false;
    std::size_t sector = 0;  // the index into the sectors looked for
    int image = 0;
    int track = 0;
};

// Looks through every track of every image of the open file for an entry
// that shares bytes with one of `sectors`, found on image `image` (which is
// selected again afterwards). A track walks its records as the reader
// does: from its first record on, each one followed by the next, until a
// record whose sector count its position reaches, a record that cannot be
// read whole, or D88Reader::maxTrackRecords records. The cost follows the
// records before the last region record, each looked at about once,
// however many entries lead into them.
SharedRecord findSharedRecord(D88Reader& reader, int image, const std::vector<RegionSector>& sectors);
