#pragma once

#include <cstdio>

#include "reader/d88_reader.h"
#include "kestrel/work_buffer.h"

// One whole run of kestrel-inspect on its command line,
// `kestrel-inspect [--sectors] [--check] DISK.d88`, `kestrel-inspect --help`
// or `kestrel-inspect --version`:
// the report goes to `out`, errors to `err`. Returns the exit status: 0
// when the file could be read whole, 1 otherwise; with --check, 2 in place
// of 0 when the reads of an image's plan meet a flagged sector. Whether all
// that was written to `out` reached it is for the caller to check.
int runInspection(int argc, const char* const* argv, D88Reader& reader, WorkBuffer& workBuffer, std::FILE* out,
                  std::FILE* err);
