#pragma once

#include <cstdint>

#include "kestrel/extraction_run.h"

// Announces and writes one output file in the current directory, replacing
// whatever had that name in one step: the name holds either what it held
// before or the whole new file. A file that cannot be written, or whose name
// leads to the D88 file being read, is reported on the standard error and
// marks the run; returns whether it was written.
bool writeFile(ExtractionRun& run, const char* name, const std::uint8_t* data, int size);

// Syncs the folders the run wrote files into, once each, at its end; a
// folder that cannot be synced is reported on the standard error. Returns
// whether every one was.
bool outputFoldersSynced();
