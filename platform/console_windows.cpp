// Consoles on Windows.
#include "platform/console.h"

#include <windows.h>

#include <io.h>

#include <climits>
#include <string>

#include "platform/utf16_names.h"

namespace platform {

namespace {

// The console behind `stream`, or null when it is a file, a pipe or
// nothing.
HANDLE consoleOf(std::FILE* stream)
{
    const int fd = _fileno(stream);
    if (fd < 0) {
        return nullptr;
    }
    const intptr_t handle = _get_osfhandle(fd);
    DWORD mode = 0;
    if (handle == -1 || handle == -2 || GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) == 0) {
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

bool terminalsTakeText()
{
    return true;
}

void writeMessage(std::FILE* stream, std::string_view text)
{
    // What the stream holds goes first.
    (void)std::fflush(stream);
    const HANDLE console = consoleOf(stream);
    std::wstring wide;
    if (console != nullptr && utf8ToUtf16(text, wide)) {
        std::size_t done = 0;
        while (done < wide.size()) {
            // A console takes a limited amount at a time.
            constexpr std::size_t chunk = 8192;
            const DWORD count = static_cast<DWORD>(wide.size() - done < chunk ? wide.size() - done : chunk);
            DWORD written = 0;
            if (!WriteConsoleW(console, wide.data() + done, count, &written, nullptr) || written == 0) {
                return;
            }
            done += written;
        }
        return;
    }
    if (stream == stdout) {
        // Buffered (prepareStandardStreams): one write, and its error flag
        // tells the end of the run whether it arrived.
        (void)std::fwrite(text.data(), 1, text.size(), stream);
        (void)std::fflush(stream);
        return;
    }
    // The standard error is unbuffered, which the C runtime would write a
    // byte at a time: the bytes go in one write of their own.
    const int fd = _fileno(stream);
    if (fd >= 0 && text.size() <= static_cast<std::size_t>(INT_MAX)) {
        (void)_write(fd, text.data(), static_cast<unsigned>(text.size()));
    }
}

ConsoleFacts consoleFacts()
{
    ConsoleFacts facts;
    DWORD processes[2] = {};
    // 1: the console was made for this process; a prompt that started it
    // shares its console and makes 2 or more.
    facts.ownConsole = GetConsoleProcessList(processes, 2) == 1;
    facts.inputIsConsole = consoleOf(stdin) != nullptr;
    facts.outputIsConsole = consoleOf(stdout) != nullptr;
    return facts;
}

void waitForEnter()
{
    const HANDLE input = consoleOf(stdin);
    if (input == nullptr) {
        return;
    }
    // Whatever was typed while the run went on does not count.
    (void)FlushConsoleInputBuffer(input);
    wchar_t typed[64];
    DWORD read = 0;
    while (ReadConsoleW(input, typed, 64, &read, nullptr) && read > 0) {
        for (DWORD k = 0; k < read; ++k) {
            if (typed[k] == L'\r' || typed[k] == L'\n') {
                return;
            }
        }
    }
}

}  // namespace platform
