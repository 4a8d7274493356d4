#pragma once

#include "kestrel/command_line.h"

// The texts the tool prints (the announcements of the disks are in
// kestrel/recognised_disks.cpp). The Japanese ones are Shift_JIS bytes, written
// as escapes so that neither the source nor the execution character set of
// the compiler matters; the text each one spells stands beside it. Every
// text goes out through printMessage or putMessage (kestrel/message_output.h),
// which converts it for a stream that reads UTF-8.

namespace messages {

inline constexpr const char* toolName = extractToolName;

inline constexpr char usage[] = "Usage: %s [d88file]\n";

// After the usage line of a command line that cannot be used.
inline constexpr char tryHelp[] = "Try '%s --help'.\n";
// The tool's name and what was wrong with its command line.
inline constexpr char commandLineError[] = "%s: %s\n";

// After the usage line, for --help.
inline constexpr char help[] =
    "       kestrel-extract [-C DIR] [-n] [-l] [--encoding=auto|shift_jis|utf-8] [--] D88FILE...\n"
    "\n"
    "Cuts PROG and the numbered MUS files out of the disks of the KESTREL set\n"
    "kept in D88 files, into the current directory or DIR.\n"
    "\n"
    "  -C, --directory=DIR  write the files into DIR, made with its parents if missing\n"
    "  -n, --no-clobber     keep every name that exists already; say so in place of\n"
    "                       its 'cutting' line\n"
    "  -l, --list           write nothing: list each file a run would write, with\n"
    "                       its image, disk and size\n"
    "      --encoding=ENC   the Japanese messages in shift_jis or utf-8; auto (the\n"
    "                       default) gives a terminal with a UTF-8 locale UTF-8 and\n"
    "                       every other terminal, file or pipe Shift_JIS\n"
    "      --help           print this help and exit\n"
    "      --version        print the version and exit\n"
    "\n"
    "D88FILE '-' is the standard input. With several D88 files, each one's files go\n"
    "into a folder of their own, named after the D88 file without its extension\n"
    "('disks/set A.d88' into 'set A/', '-' into 'stdin/'), inside DIR or the\n"
    "current directory.\n"
    "\n"
    "Examples:\n"
    "  kestrel-extract KESTREL.d88               the files into this folder\n"
    "  kestrel-extract -C out *.d88              out/NAME/ for each D88 file\n"
    "  kestrel-extract -n -C out KESTREL.d88     add to out/, replacing nothing\n"
    "  kestrel-extract -l KESTREL.d88            what would be written\n"
    "  unzip -p set.zip set.d88 | kestrel-extract -C set -\n"
    "\n"
    "The form 'kestrel-extract D88FILE' with output to files and pipes prints only\n"
    "the messages it always has; a terminal, and every other form, also gets the\n"
    "reasons and warnings. A D88 file whose name starts with '-' is given as\n"
    "./-NAME or after '--'. Exit status: 0 when everything asked for was done,\n"
    "1 otherwise.\n"
    "\n"
    "On Windows a console shows the messages as text, whatever its code page. D88\n"
    "files dropped on kestrel-extract.exe in Explorer have their files written into\n"
    "a folder beside each ('D:\\Disks\\set A.d88' into 'D:\\Disks\\set A\\', unless -C\n"
    "is given), and the window waits for Enter before it closes.\n";

// "ファイルをオープンできません.\n"
inline constexpr char cannotOpen[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93"
    "\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1.\n";
// After it, where the stream explains: the tool's name, the file and the
// system's reason.
inline constexpr char cannotOpenBecause[] = "%s: %s: %s\n";
inline constexpr char isAPipe[] = "cannot seek: it is a pipe";
inline constexpr char cannotBeRead[] = "it cannot be read";

// Where the standard error explains, a file in which no disk of the set was
// found: the tool's name and the file, then what the file looks like.
inline constexpr char noDiskEmpty[] = "%s: %s: no disk of the KESTREL set: the file is empty\n";
// ... its size.
inline constexpr char noDiskShort[] =
    "%s: %s: no disk of the KESTREL set: its %lld bytes are fewer than one D88 image header (688 bytes)\n";
// ... the number of its images and "s" or "", and the file again.
inline constexpr char noDisk[] =
    "%s: %s: no disk of the KESTREL set among its %d D88 image%s; kestrel-inspect %s%s tells more\n";
// ... the same for a file that does not look like a D88 file, with why.
inline constexpr char noDiskNotD88[] = "%s: %s: no disk of the KESTREL set among its %d D88 image%s, and it does not"
                                       " look like a D88 file: %s; kestrel-inspect %s%s tells more\n";

// Where the standard error explains, a file whose bytes reach past what
// its read could get: its name, those bytes, its size, what the read got
// of what it asked for, and where it stopped.
inline constexpr char shortRead[] =
    "warning: %s: %d of its %d bytes lie past what its read could get (%d of %d bytes; %s)\n";
// ... a file with bytes from a flagged sector: its name and the sector.
inline constexpr char flaggedBytes[] = "warning: %s: bytes from %s\n";
// ... a region whose read yields nothing: the tool's name, the D88 file, the
// image, the disk, the region and where its read stopped.
inline constexpr char regionUnread[] = "%s: %s: image %d, %s disk: the %s cannot be read: %s\n";

// Where the standard output explains, after the announcement of a data or
// user disk that is passed over: its image and the one whose files were cut.
inline constexpr char passedOver[] = "image %d: its files are not cut: those of image %d were\n";

// Before the messages of each of several D88 files: the file and its folder.
inline constexpr char readingInto[] = "reading %s into %s\n";
inline constexpr char reading[] = "reading %s\n";
// The tool's name, the later file, the folder and the earlier file.
inline constexpr char sameFolder[] = "%s: %s: not read: its files would go into %s, as those of %s do\n";
// The tool's name, the folder and the system's reason.
inline constexpr char cannotMakeFolder[] = "%s: cannot make the folder %s: %s\n";

// The last lines in a console window of the run's own (a drop in Explorer),
// before it waits for Enter to let the window close.
inline constexpr char windowDone[] = "Done: the files of each D88 file are in the folder named above.\n";
inline constexpr char windowFailed[] = "Finished, with the failures said above.\n";
inline constexpr char windowNoFile[] =
    "To extract a D88 file, drop it on kestrel-extract.exe, or run kestrel-extract from a Command Prompt.\n";
inline constexpr char pressEnter[] = "Press Enter to close this window.\n";

inline constexpr char cutting[] = "cutting ... %s\n";
// -n: in place of the cutting line of a name that is taken.
inline constexpr char keeping[] = "keeping ... %s: it exists\n";
// -l: the image, the disk, the file's name and its size.
inline constexpr char listing[] = "image %d, %s disk: %s, %d bytes\n";

// The tool's name, the file's name and the system's reason.
inline constexpr char cannotWrite[] = "%s: cannot write %s: %s\n";
// The tool's name, the folder's name and the system's reason: the files
// renamed into it may not outlast a power cut.
inline constexpr char cannotSync[] = "%s: cannot sync %s: %s\n";
// The reason an output file is not written when its name leads to the input.
inline constexpr char isTheInput[] = "it is the D88 file being read";
// Where the stream explains, a folder that takes no file at all: the tool's
// name, the folder and the system's reason; nothing more is written there.
inline constexpr char cannotWriteInto[] = "%s: cannot write into %s: %s; nothing more is written there\n";

static_assert(sizeof usage - 1 == 20);
static_assert(sizeof cannotOpen - 1 == 30);

}  // namespace messages
