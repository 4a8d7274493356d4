#pragma once

#include <cstdio>

#include "kestrel/extraction_run.h"

// What the report found that the exit status can depend on.
struct ReportSummary {
    // The reads of some image meet a flagged sector, or its files take
    // bytes from one.
    bool flaggedSectorMet;
};

// Describes every image of the D88 file open in `run.reader` on `out`, one fact
// a line, each line starting "image N: ": the header, which disk of the set
// the image is, how the reads of that disk's plan go, the files the plan
// writes, what kestrel-extract would do with the image, the flagged sectors
// its reads meet and the files that take bytes from them, a verdict and,
// with `listSectors`, the records of each track present with their flags.
//
// Reads go through the run's work buffer just as they do in a run of
// kestrel-extract. The report stops after the image in which a read of the
// file failed (not by reaching its end), with the run marked.
ReportSummary reportImages(ExtractionRun& run, bool listSectors, std::FILE* out);
