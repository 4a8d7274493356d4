/*
 * Both overloads share one helper, which clears the front of the work buffer, has the reader fill
 * it and lets the run's failure mark overrule the byte count.
 */
#include "kestrel/extraction_run.h"

#include <cstring>

#include "kestrel/input_check.h"

namespace {

int readInto(ExtractionRun& run, const SectorAddress& start, int length, D88ReadListener* listener)
{
    // The plan tables' static_asserts keep `length` within the buffer; a negative one would become
    // a huge count in this cast.
    std::memset(run.workBuffer.data(), 0, static_cast<std::size_t>(length));
    std::uint8_t* into = run.workBuffer.data();
    // The mark outlasts this read: after one failure, later reads in the run return 0 too.
    const int got = listener != nullptr
                        ? run.reader.readSectors(start.track, start.c, start.h, start.r, start.n, into, length, *listener)
                        : run.reader.readSectors(start.track, start.c, start.h, start.r, start.n, into, length);
    // What a failed read left in the buffer is not the file's: none of it is used.
    return noteReadFailure(run) ? 0 : got;
}

}  // namespace

int readIntoWorkBuffer(ExtractionRun& run, const SectorAddress& start, int length)
{
    return readInto(run, start, length, nullptr);
}

int readIntoWorkBuffer(ExtractionRun& run, const SectorAddress& start, int length, D88ReadListener& listener)
{
    return readInto(run, start, length, &listener);
}
