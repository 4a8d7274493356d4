#pragma once

#include <cstdio>

#include "kestrel/extraction_run.h"

// Marks the run when the reader says a read failed since the D88 file was
// opened, with the reader's reason for it; returns whether the run is
// marked.
bool noteReadFailure(ExtractionRun& run);

// Ends a run's reading of the D88 file at `path`: flushes `out`, so that
// what follows comes after the progress it ends, then prints on `err` one
// line for a read that failed, "TOOL: cannot read PATH: REASON", and one
// for a file whose size or modification time is no longer what it was when
// the run opened it, "TOOL: PATH changed while it was read"; and one for a
// file of more than 64 images, "TOOL: PATH: N images follow the 64th and
// were not read". Returns whether the file was read whole and unchanged, and
// holds no image past those read.
// "TOOL: PATH: out of memory" on `err` (after what is pending on `out`),
// for a run that could not allocate what it needs for the D88 file at
// `path`, wherever that was; "TOOL: out of memory" for a null `path`, no
// file being read.
void reportOutOfMemory(const char* toolName, const char* path, std::FILE* out, std::FILE* err);

bool finishReading(const ExtractionRun& run, const char* toolName, const char* path, std::FILE* out, std::FILE* err);
