#pragma once

#include <cstdint>

#include "kestrel/extraction_run.h"
#include "inspect/extractor_state.h"
#include "inspect/image_report.h"

// Finds out what the report says of image `image` of the D88 file open in
// `run.reader` (`fileSize` bytes long), and selects it: the header, its
// checksums and whether it looks like what D88 writers make, which disk of
// the set it is, how the reads of that disk's plan go, the files the plan
// writes with their checksums, what kestrel-extract would do with the
// image, the flagged sectors its reads meet and the files that take bytes
// from them. `state` follows kestrel-extract's run from image to image.
//
// Reads go through the run's work buffer just as they do in a run of
// kestrel-extract.
ImageReport reportImage(ExtractionRun& run, int image, std::int64_t fileSize, ExtractorState& state);
