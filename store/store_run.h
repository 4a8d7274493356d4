#pragma once

#include "reader/d88_reader.h"
#include "kestrel/exit_status.h"
#include "kestrel/work_buffer.h"

// One whole run of kestrel-store on its command line: puts the MUS files of
// a folder into the MUS regions of a data or user disk of a D88 file and
// writes the result, or refuses with one line on the standard error and
// writes nothing. Returns the exit status; whether all that was printed
// reached the standard output is for the caller to check at exit. `argv`
// may be reordered (getopt_long).
int runStore(int argc, char** argv, D88Reader& reader, WorkBuffer& workBuffer);
