#pragma once

// The process's arguments, for main to hand on in place of its own. On
// Windows they are taken from the UTF-16 command line and given as UTF-8,
// so that a name outside the system's code page (Japanese on a Western
// Windows, say) arrives whole; the platform's file calls take them so. On
// POSIX they are argv as it is. Sets `argc`; the strings live as long as
// the process.
namespace platform {

char** commandLineArguments(int& argc, char** argv);

}  // namespace platform
