// Terminals on POSIX systems.
#include "platform/terminal.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <string>

namespace platform {

bool isTerminal(std::FILE* stream)
{
    const int fd = fileno(stream);
    // A stream without a descriptor gives -1 and counts as no terminal.
    return fd >= 0 && isatty(fd) == 1;
}

bool localeIsUtf8()
{
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    // Copied, since the next setlocale may overwrite the string `current` points to, which the
    // restore needs.
    const std::string kept = current != nullptr ? current : "C";
    bool utf8 = false;
    // Null when the environment names a locale the system lacks; the answer then stays false.
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const char* codeset = nl_langinfo(CODESET);
        utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    }
    (void)std::setlocale(LC_CTYPE, kept.c_str());
    return utf8;
}

}  // namespace platform
