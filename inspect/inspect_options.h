#pragma once

#include <string>
#include <vector>

// kestrel-inspect's command line, read once by getopt_long:
// kestrel-inspect [--sectors] [--check] [--json] [--] D88FILE...
struct InspectOptions {
    bool listSectors = false;
    bool check = false;
    bool json = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> paths;
    // Why the command line cannot be used ("unknown option --x"); empty
    // when it can.
    std::string error;
};

InspectOptions parseInspectOptions(int argc, const char* const* argv);
