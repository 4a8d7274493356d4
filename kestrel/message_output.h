#pragma once

#include <cstdio>

#include "kestrel/text_encoding.h"

// How the tools' messages reach the standard output and the standard error.
// Each of the two streams decides for itself, once, at the start of a run:
//
// - its encoding: Shift_JIS or UTF-8 as --encoding says; with `auto`, UTF-8
//   for a terminal whose locale's character set is UTF-8, Shift_JIS for any
//   other terminal and for every file or pipe;
// - whether it explains: lines that say why (a reason, a warning, a file
//   passed over) go only to a stream that is a terminal, or to either
//   stream in a run that is not the bare form (see isBareCommandLine).
//
// Until the streams are set up, both take Shift_JIS and explain nothing:
// the bytes a bare run has always written.

// A command line of the bare form: no argument at all, or exactly one that
// does not start with '-'. Such a run, on files and pipes, writes exactly
// what it always has; every other run explains itself.
bool isBareCommandLine(int argc, const char* const* argv);

void setUpMessageStreams(EncodingChoice choice, bool bareCommandLine);

TextEncoding encodingOf(const std::FILE* stream);
bool explains(const std::FILE* stream);

// The one way a tool's message reaches a stream. `format` is the tool's
// own text, in Shift_JIS, with printf conversions: it is converted to the
// stream's encoding, while what its conversions insert (names, numbers,
// the system's reasons) goes out as it is. What is pending on the standard
// output is written before anything goes to the standard error, so that the
// two keep their order; a failed write to the standard output is noted for
// the end of the run.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
// NOLINTNEXTLINE(cert-dcl50-cpp): printf's checks at every call
void printMessage(std::FILE* stream, const char* format, ...);

// The same for a text with no conversions, written as it stands (a '%' too).
void putMessage(std::FILE* stream, const char* text);
