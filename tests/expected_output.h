#pragma once

#include <cerrno>
#include <string>
#include <vector>

// What kestrel-extract prints, written out apart from the tool's own texts.
// The Japanese messages are Shift_JIS bytes.
namespace d88test {

// "を認識しました.\n"
inline const std::string recognised = "\x82\xf0\x94\x46\x8e\xaf\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n";
// "DISK 1 (MASTER DISK) を認識しました.\n"
inline const std::string masterMessage = "DISK 1 (MASTER DISK) " + recognised;
// "DISK 2 (DATA DISK) を認識しました.\n"
inline const std::string dataMessage = "DISK 2 (DATA DISK) " + recognised;
// "USER DISK を認識しました.\n"
inline const std::string userMessage = "USER DISK " + recognised;
// "ファイルをオープンできません.\n"
inline const std::string cannotOpen =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93"
    "\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1.\n";

// The error a folder meets where a file is wanted, opened as one or
// replaced by one: Windows denies access where POSIX says it is a
// directory. Tests compare the system's text for it, std::strerror's.
#ifdef _WIN32
inline constexpr int folderAsFileError = EACCES;
#else
inline constexpr int folderAsFileError = EISDIR;
#endif

// "MUS01P" and the like.
std::string musName(int number, char form);
// The names of `count` MUS files of one form from number `first` on.
std::vector<std::string> musNames(int first, int count, char form);
// A "cutting ... NAME" line for each name.
std::string cutting(const std::vector<std::string>& names);

}  // namespace d88test
