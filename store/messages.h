#pragma once

#include "kestrel/command_line.h"

// The texts kestrel-store prints. Every line on the standard error starts
// with the tool's name; every file or folder name in them is quoted
// (QuotedName).

namespace store_messages {

inline constexpr const char* toolName = storeToolName;

inline constexpr char usage[] = "Usage: %s [-i N] [-o OUT.d88 | --in-place] [--] D88FILE [FOLDER]\n";

// After the usage line, for --help.
inline constexpr char help[] =
    "Stores MUS01P ... MUS11P and MUS01F ... MUS11F from FOLDER (by default the\n"
    "current folder) in the two MUS regions of the first data or user disk of the\n"
    "KESTREL set in D88FILE, and writes the result to OUT.d88 or over D88FILE.\n"
    "Everything else in the file stays as it was.\n"
    "\n"
    "  -i, --image N        store into image N (counted from 0, as kestrel-inspect\n"
    "                       numbers them), which must be a data or user disk\n"
    "  -o, --output OUT.d88 write the result to OUT.d88, a new file or one replaced\n"
    "      --in-place       replace D88FILE itself (through a link: the file it\n"
    "                       leads to)\n"
    "      --help           print this help and exit\n"
    "      --version        print the version and exit\n"
    "\n"
    "One of -o and --in-place is needed. A file that is missing from FOLDER is\n"
    "stored empty; with none of the 22 there, nothing is written.\n";

// A command line that cannot be used: the tool's name, what is wrong (and
// the argument it is about), then the usage line.
inline constexpr char usageError[] = "%s: %s\n";
inline constexpr char usageErrorAbout[] = "%s: %s %s\n";

// Progress, on the standard output: the image, its disk and the D88 file.
inline constexpr char storingInto[] = "storing into image %d (%s disk) of %s\n";
inline constexpr char writeProtected[] =
    "image %d is write-protected: it is written all the same and stays write-protected\n";
// A file's name and its size.
inline constexpr char storingFile[] = "storing ... %s (%d bytes)\n";
// A file's name and its path in the folder.
inline constexpr char storingMissing[] = "storing ... %s (empty: there is no file %s)\n";
// The file written.
inline constexpr char wrote[] = "wrote %s\n";

// Refusals, on the standard error; the tool's name first.
inline constexpr char cannotRead[] = "%s: cannot read %s: %s\n";
inline constexpr char cannotWrite[] = "%s: cannot write %s: %s\n";
// The tool's name, the folder the result was renamed into and the reason.
inline constexpr char cannotSync[] = "%s: cannot sync %s: %s\n";
inline constexpr char isTheInput[] = "%s: cannot write %s: it is the D88 file being read (use --in-place)\n";
// The D88 file, the image asked for and how many there are.
inline constexpr char noSuchImage[] = "%s: %s has no image %d: it holds %d\n";
inline constexpr char noDataDisk[] = "%s: %s holds no data or user disk of the set\n";
// The image and the D88 file.
inline constexpr char isMasterDisk[] =
    "%s: image %d of %s is the master disk: its MUS regions overlap and hold the set's own songs; "
    "only a data or user disk is written\n";
inline constexpr char isNoDiskOfSet[] = "%s: image %d of %s is not a data or user disk of the set\n";
// The image, the D88 file, the region and the sector.
inline constexpr char sectorMissing[] = "%s: image %d of %s: the %s's sector %s is missing\n";
// ... and the record's data size and the sector's.
inline constexpr char sectorWrongSize[] = "%s: image %d of %s: the %s's sector %s holds %d bytes of data, not %d\n";
inline constexpr char sectorCutShort[] = "%s: image %d of %s: the %s's sector %s is cut short by the end of the file\n";
// ... and the record's offset, and the track and image that share it.
inline constexpr char sectorShared[] =
    "%s: image %d of %s: the %s's sector %s (record at offset %lld) is also reached through track %d of "
    "image %d: writing it would change that track too\n";
// The region, the bytes its files need, the directory's size, the region's
// size, and the files with their sizes.
inline constexpr char doNotFit[] =
    "%s: the files of the %s do not fit: they need %d bytes (the %d-byte directory included) and the "
    "region holds %d: %s\n";
// A file's path.
inline constexpr char notRegular[] = "%s: %s is not a regular file\n";
// A file's path, the region and its size.
inline constexpr char largerThanRegion[] = "%s: %s is larger than the %s (%d bytes)\n";
// The folder.
inline constexpr char noneThere[] = "%s: none of MUS01P ... MUS11P and MUS01F ... MUS11F is in %s: nothing written\n";

}  // namespace store_messages
