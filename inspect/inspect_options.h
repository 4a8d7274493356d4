#pragma once

#include <string>
#include <vector>

#include "kestrel/text_encoding.h"

// kestrel-inspect's command line, read once by getopt_long:
// kestrel-inspect [--sectors] [--check] [--json] [--encoding=auto|shift_jis|utf-8] [--] D88FILE...
// where "-" (once) is the standard input.
struct InspectOptions {
    bool listSectors = false;
    bool check = false;
    bool json = false;
    EncodingChoice encoding = EncodingChoice::automatic;
    bool help = false;
    bool version = false;
    std::vector<std::string> paths;
    // Why the command line cannot be used ("unknown option --x"); empty
    // when it can.
    std::string error;
};

InspectOptions parseInspectOptions(int argc, const char* const* argv);
