#include <clocale>
#include <cstdio>

#include "reader/d88_reader.h"
#include "kestrel/command_line.h"
#include "kestrel/exit_status.h"
#include "kestrel/memory_reserve.h"
#include "inspect/inspect_run.h"
#include "kestrel/message_output.h"
#include "kestrel/work_buffer.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/standard_output.h"

namespace {

// As in kestrel-extract: one reader and one buffer for the life of the process.
D88Reader reader;
WorkBuffer workBuffer{};

}  // namespace

int main(int argc, char** argv)
{
    armMemoryReserve(inspectToolName);
    platform::prepareStandardStreams();
    // Names in messages are quoted by the character set of the user's locale.
    (void)std::setlocale(LC_CTYPE, "");
    argv = platform::commandLineArguments(argc, argv);
    const int status = runInspection(argc, argv, reader, workBuffer, stdout, stderr);
    // A file dropped on kestrel-inspect.exe in Explorer: the report stays in
    // its window until the user has read it.
    if (platform::hasWindowOfItsOwn(platform::consoleFacts())) {
        putMessage(stdout, "Press Enter to close this window.\n");
        platform::waitForEnter();
    }
    return finishStandardOutput(inspectToolName) ? status : exitFailure;
}
