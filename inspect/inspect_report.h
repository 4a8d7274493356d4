#pragma once

#include <cstdio>

#include "reader/d88_reader.h"
#include "kestrel/work_buffer.h"

// Describes every image of the D88 file open in `reader` on `out`, one fact
// a line, each line starting "image N: ": the header, which disk of the set
// the image is, how the reads of that disk's plan go, the files the plan
// writes, what kestrel-extract would do with the image and, with
// `listSectors`, the sector IDs of each track present.
//
// Reads go through `workBuffer` just as they do in a run of kestrel-extract.
void reportImages(D88Reader& reader, WorkBuffer& workBuffer, bool listSectors, std::FILE* out);
