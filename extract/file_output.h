#pragma once

#include <cstdint>

#include "reader/d88_reader.h"
#include "reader/sector_address.h"
#include "kestrel/work_buffer.h"

// What one extraction run works with, and whether any output file failed.
struct ExtractionRun {
    D88Reader& reader;
    WorkBuffer& workBuffer;
    bool writeFailed = false;
};

// Reads `length` bytes from `start` into the start of the work buffer,
// clearing those bytes first so that nothing an earlier read left there
// passes as this read's. Returns the bytes read (0: nothing).
int readIntoWorkBuffer(ExtractionRun& run, const SectorAddress& start, int length);

// Reads skip + size bytes from `start`; when the read yields nothing, returns
// false and writes nothing. Otherwise writes `size` bytes from `skip` on to
// the file `name` (all of them, however short the read) and returns true.
bool cutFile(ExtractionRun& run, const char* name, const SectorAddress& start, int skip, int size);

// Announces and writes one output file in the current directory, replacing
// any file of that name. A file that cannot be created, written or closed is
// reported on the standard error and marks the run; returns whether it was
// written.
bool writeFile(ExtractionRun& run, const char* name, const std::uint8_t* data, int size);

// Splits the region at the start of the work buffer by its directory:
// `entries` files named by `format` with the numbers first, first + 1, ...
void extractMusFiles(ExtractionRun& run, const char* format, int first, int entries);
