#include <clocale>

#include "reader/d88_reader.h"
#include "extract/extract_run.h"
#include "extract/messages.h"
#include "kestrel/memory_reserve.h"
#include "kestrel/work_buffer.h"
#include "platform/command_line.h"
#include "platform/file_system.h"
#include "platform/standard_output.h"

namespace {

// The run's one reader and one buffer, for the whole life of the process;
// the reader closes the D88 file when it is destroyed at exit.
D88Reader reader;
WorkBuffer workBuffer{};

}  // namespace

int main(int argc, char** argv)
{
    armMemoryReserve(messages::toolName);
    // Ending out of memory in the middle of a write leaves no temporary file.
    setLastWordsWithoutMemory(platform::removePendingTemporary);
    platform::prepareStandardStreams();
    platform::removeTemporaryOnEndingSignals();
    // Names in messages are quoted by the character set of the user's locale.
    (void)std::setlocale(LC_CTYPE, "");
    argv = platform::commandLineArguments(argc, argv);
    const int status = runExtraction(argc, argv, reader, workBuffer);
    return finishStandardOutput(messages::toolName) ? status : exitFailure;
}
