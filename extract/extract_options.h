#pragma once

#include <string>
#include <vector>

#include "kestrel/text_encoding.h"

// kestrel-extract's command line:
// `kestrel-extract [-C DIR] [-n] [-l] [--encoding=auto|shift_jis|utf-8] [--] D88FILE...`
// with --help and --version, read by getopt_long.
struct ExtractOptions {
    std::vector<const char*> files;  // "-" is the standard input
    const char* directory = nullptr;  // -C, --directory
    bool noClobber = false;           // -n, --no-clobber
    bool list = false;                // -l, --list
    EncodingChoice encoding = EncodingChoice::automatic;
    // The files of each D88 file go into a folder beside it, named after
    // it: a run started by dropping the files on the program (own_console.h).
    bool besideEachFile = false;
    bool help = false;
    bool version = false;
    // What makes the command line unusable, as one line's text; empty when
    // it is usable.
    std::string error;
};

// Reads the options of `argv` (argc entries, argv[0] the invocation name).
// Options and files may come in any order; "--" ends the options.
ExtractOptions parseExtractOptions(int argc, const char* const* argv);
