#pragma once

#include <cstdio>

// Keeps the system's reason for the first failed write to the standard
// output: a write that fails while the stream's buffer is emptied part-way
// through a run sets only its error flag, and errno soon says something
// else. Call right after writing to `stream`; any other stream is ignored.
void noteOutputFailure(const std::FILE* stream);

// The last step of each tool: closes the standard output and, when
// something written to it did not reach it, says so on the standard error
// in one line, "TOOL: write error: REASON". Returns whether all of it
// arrived; the tool then ends with status 1 if not.
bool finishStandardOutput(const char* toolName);
