#pragma once

// The texts the tool prints. The Japanese ones are Shift_JIS bytes, written
// as escapes so that neither the source nor the execution character set of
// the compiler matters; the text each one spells stands beside it.

namespace messages {

inline constexpr char toolName[] = "kestrel-extract";

inline constexpr char usage[] = "Usage: %s [d88file]\n";

// "ファイルをオープンできません.\n"
inline constexpr char cannotOpen[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93"
    "\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1.\n";

// "DISK 1 (MASTER DISK) を認識しました.\n"
inline constexpr char masterRecognised[] =
    "DISK 1 (MASTER DISK) \x82\xf0\x94\x46\x8e\xaf\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n";

// "DISK 2 (DATA DISK) を認識しました.\n"
inline constexpr char dataRecognised[] =
    "DISK 2 (DATA DISK) \x82\xf0\x94\x46\x8e\xaf\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n";

// "USER DISK を認識しました.\n"
inline constexpr char userRecognised[] =
    "USER DISK \x82\xf0\x94\x46\x8e\xaf\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n";

inline constexpr char cutting[] = "cutting ... %s\n";

// Followed by the file's name and the system's reason.
inline constexpr char cannotWrite[] = "%s: cannot write %s: %s\n";

static_assert(sizeof usage - 1 == 20);
static_assert(sizeof cannotOpen - 1 == 30);
static_assert(sizeof masterRecognised - 1 == 37);
static_assert(sizeof dataRecognised - 1 == 35);
static_assert(sizeof userRecognised - 1 == 26);

}  // namespace messages
