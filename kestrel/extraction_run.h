#pragma once

#include "reader/d88_reader.h"
#include "reader/sector_address.h"
#include "kestrel/work_buffer.h"

// What one run over the images works with, and whether any output file
// failed. kestrel-inspect goes through the same reads so that it sees the
// bytes kestrel-extract would.
struct ExtractionRun {
    D88Reader& reader;
    WorkBuffer& workBuffer;
    bool writeFailed = false;
};

// Reads `length` bytes from `start` into the start of the work buffer,
// clearing those bytes first so that nothing an earlier read left there
// passes as this read's. Returns the bytes read (0: nothing).
int readIntoWorkBuffer(ExtractionRun& run, const SectorAddress& start, int length);
