#include "kestrel/extraction_run.h"

#include <cstring>

int readIntoWorkBuffer(ExtractionRun& run, const SectorAddress& start, int length)
{
    std::memset(run.workBuffer.data(), 0, static_cast<std::size_t>(length));
    return run.reader.readSectors(start.track, start.c, start.h, start.r, start.n, run.workBuffer.data(), length);
}
