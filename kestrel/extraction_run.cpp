#include "kestrel/extraction_run.h"

#include <cstring>

#include "kestrel/input_check.h"

int readIntoWorkBuffer(ExtractionRun& run, const SectorAddress& start, int length)
{
    std::memset(run.workBuffer.data(), 0, static_cast<std::size_t>(length));
    const int got =
        run.reader.readSectors(start.track, start.c, start.h, start.r, start.n, run.workBuffer.data(), length);
    // What a failed read left in the buffer is not the file's: none of it is used.
    return noteReadFailure(run) ? 0 : got;
}
