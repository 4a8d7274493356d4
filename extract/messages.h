#pragma once

#include "kestrel/command_line.h"

// The texts the tool prints (the announcements of the disks are in
// kestrel/recognised_disks.cpp). The Japanese ones are Shift_JIS bytes, written
// as escapes so that neither the source nor the execution character set of
// the compiler matters; the text each one spells stands beside it.

namespace messages {

inline constexpr const char* toolName = extractToolName;

inline constexpr char usage[] = "Usage: %s [d88file]\n";

// After the usage line, for --help.
inline constexpr char help[] =
    "Cuts PROG and the numbered MUS files out of the disks of the KESTREL set\n"
    "kept in a D88 file, into the current directory.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "A D88 file named --help or --version is given as ./--help or ./--version.\n";

// "ファイルをオープンできません.\n"
inline constexpr char cannotOpen[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93"
    "\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1.\n";

inline constexpr char cutting[] = "cutting ... %s\n";

// The tool's name, the file's name and the system's reason.
inline constexpr char cannotWrite[] = "%s: cannot write %s: %s\n";
// The tool's name, the folder's name and the system's reason: the files
// renamed into it may not outlast a power cut.
inline constexpr char cannotSync[] = "%s: cannot sync %s: %s\n";
// The reason an output file is not written when its name leads to the input.
inline constexpr char isTheInput[] = "it is the D88 file being read";

static_assert(sizeof usage - 1 == 20);
static_assert(sizeof cannotOpen - 1 == 30);

}  // namespace messages
