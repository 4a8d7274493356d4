#pragma once

// kestrel-store's command line:
//   kestrel-store [-i N] [-o OUT.d88 | --in-place] [--] D88FILE [FOLDER]
struct StoreOptions {
    const char* d88Path = nullptr;
    // Where the MUS files are read from.
    const char* folder = ".";
    // The image to store into, counted from 0; -1: the first data or user disk.
    int image = -1;
    const char* outputPath = nullptr;
    bool inPlace = false;
    bool help = false;
    bool version = false;
    // Why the command line is not usable (then a usage error), and the
    // argument it is about, or nullptr.
    const char* error = nullptr;
    const char* errorArgument = nullptr;
};

// Reads the options with getopt_long, which may reorder `argv` (options
// may follow the operands). Starts getopt_long afresh, so that it can be
// called more than once in a process.
StoreOptions parseStoreOptions(int argc, char** argv);
