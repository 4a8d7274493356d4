#pragma once

#include "platform/file_system.h"
#include "reader/d88_reader.h"
#include "reader/sector_address.h"
#include "kestrel/work_buffer.h"

// What one run over the images works with, and what went wrong in it.
// kestrel-inspect goes through the same reads so that it sees the bytes
// kestrel-extract would.
struct ExtractionRun {
    D88Reader& reader;
    WorkBuffer& workBuffer;
    bool writeFailed = false;
    // Set at the first read of the D88 file that failed (not by reaching
    // its end), with the system's reason then (0 if it gave none).
    bool readFailed = false;
    int readError = 0;
    // The D88 file as it was when the run opened it; no output file may
    // replace it.
    platform::FileSnapshot input{};
};

// Reads `length` bytes from `start` into the start of the work buffer,
// clearing those bytes first so that nothing an earlier read left there
// passes as this read's. Returns the bytes read (0: nothing). A read that
// failed yields 0, whatever it got, and marks the run.
int readIntoWorkBuffer(ExtractionRun& run, const SectorAddress& start, int length);
// The same read, telling `listener` each piece it reads.
int readIntoWorkBuffer(ExtractionRun& run, const SectorAddress& start, int length, D88ReadListener& listener);
