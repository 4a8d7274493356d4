#pragma once

#include <cstdio>

#include "reader/d88_reader.h"
#include "kestrel/work_buffer.h"

// One whole run of kestrel-inspect on its command line,
// `kestrel-inspect [--sectors] [--check] [--json] [--] D88FILE...`,
// `kestrel-inspect --help` or `kestrel-inspect --version`: each file is
// reported in turn on `out`, as text or as one JSON document; errors go to
// `err`. Returns the exit status: 1 when a file could not be opened or read
// whole (or on a usage error); else, with --check, 2 when a read of an
// image's plan meets a flagged sector or a file is not D88; else 0.
// Whether all that was written to `out` reached it is for the caller to
// check.
int runInspection(int argc, const char* const* argv, D88Reader& reader, WorkBuffer& workBuffer, std::FILE* out,
                  std::FILE* err);
