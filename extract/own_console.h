#pragma once

#include "platform/console.h"

// A run in a console window of its own: on Windows, what dropping D88 files
// on kestrel-extract.exe in Explorer (or a double click) starts. Its window
// closes as the run ends, and its current folder is whatever Explorer chose:
// the files of each D88 file go into a folder beside it, named after it (as
// -C with that folder), and the window says what was done and waits for
// Enter. From a prompt, or with the output sent to a file or a pipe,
// nothing of this changes.
struct OwnConsole {
    platform::ConsoleFacts facts;
    // Called once, last, in a window of its own.
    void (*waitForEnter)() = nullptr;
};

// The process's own console, as the system tells it.
OwnConsole systemConsole();
