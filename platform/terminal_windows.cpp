// Consoles on Windows.
#include "platform/terminal.h"

#include <windows.h>

#include <io.h>

namespace platform {

bool isTerminal(std::FILE* stream)
{
    // _isatty holds NUL and every other character device to be one; only
    // a console answers GetConsoleMode.
    const int fd = _fileno(stream);
    if (fd < 0) {
        return false;
    }
    const intptr_t handle = _get_osfhandle(fd);
    DWORD mode = 0;
    return handle != -1 && handle != -2 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

bool localeIsUtf8()
{
    return GetConsoleOutputCP() == CP_UTF8;
}

}  // namespace platform
