#pragma once

#include <cstdio>

#include "kestrel/extraction_run.h"

// Describes every image of the D88 file open in `run.reader` on `out`, one fact
// a line, each line starting "image N: ": the header, which disk of the set
// the image is, how the reads of that disk's plan go, the files the plan
// writes, what kestrel-extract would do with the image and, with
// `listSectors`, the sector IDs of each track present.
//
// Reads go through the run's work buffer just as they do in a run of
// kestrel-extract. The report stops after the image in which a read of the
// file failed (not by reaching its end), with the run marked; returns
// whether every image was described.
bool reportImages(ExtractionRun& run, bool listSectors, std::FILE* out);
