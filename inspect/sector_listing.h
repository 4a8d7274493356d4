#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "reader/d88_reader.h"
#include "inspect/report_printer.h"

// The sector ids of every track present, for --sectors, listed so that the
// report grows with the file's records, not with the tracks that walk them:
// the records of a walk that were listed before, by any track of any image,
// are named by that listing ("the records of image 0 track 2 from its 3rd
// record") in place of being listed again. Records are the same when they
// are at the same file offset, and a walk through a record goes on through
// the same records as every other walk through it, as far as either goes.
class SectorListing {
public:
    // Lists the tracks of the selected image, number `image` of the report.
    void listImage(ReportPrinter& report, D88Reader& reader, int image);

private:
    // Where a record was listed: image, track, its place in that track's
    // walk and the walk's length.
    struct Listed {
        std::int32_t image;
        std::int32_t track;
        std::int32_t index;
        std::int32_t walkLength;
    };
    void listWalk(ReportPrinter& report, D88Reader& reader, int image, int track, std::size_t length);

    // Every 16th record listed one by one, by file offset: a later walk
    // through records listed before meets one of them within 16 records.
    std::unordered_map<std::int64_t, Listed> listed_;
    // Room for a few records of the walk being listed.
    std::vector<D88SectorRecord> walk_;
};
