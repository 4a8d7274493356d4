#pragma once

#include "reader/d88_reader.h"
#include "extract/own_console.h"
#include "kestrel/exit_status.h"
#include "kestrel/work_buffer.h"

// One whole run of the tool on its command line: walks the images of the
// D88 file, announces each disk of the set and extracts its files into the
// current directory. Returns the exit status; whether all that was printed
// reached the standard output is for the caller to check at exit.
//
// `reader` and `workBuffer` carry over from one run to the next as they are;
// a caller that wants a clean run passes a closed reader and a zeroed buffer.
int runExtraction(int argc, const char* const* argv, D88Reader& reader, WorkBuffer& workBuffer);

// The same in the console `console` describes, which a test can make one of
// a window of its own; the one above asks the system.
int runExtraction(int argc, const char* const* argv, D88Reader& reader, WorkBuffer& workBuffer,
                  const OwnConsole& console);
