#pragma once

#include <cstdio>
#include <string_view>

// The console a tool runs in, as far as Windows makes it differ from a
// POSIX terminal: it takes text rather than bytes, and it may be one the
// tool was given alone, when a file was dropped on it in Explorer.
namespace platform {

// Whether a standard stream that is a terminal takes text in place of
// bytes: on Windows a console is written through WriteConsoleW, so every
// character shows whatever its code page; a POSIX terminal takes the bytes
// of its locale's character set.
bool terminalsTakeText();

// Writes one message to `stream` (the standard output or error) in one
// piece, after whatever the stream holds. On a Windows console `text` is
// UTF-8 and shown as text; everywhere else its bytes go out as they stand,
// on Windows in one write (the C runtime would write an unbuffered stream a
// byte at a time). A failed write sets nothing: the stream's own checks at
// the end of the run see what the C runtime wrote.
void writeMessage(std::FILE* stream, std::string_view text);

// What tells a run started by dropping files on the program in Explorer
// from one started at a prompt.
struct ConsoleFacts {
    // The console was made for this process alone (no shell shares it).
    bool ownConsole = false;
    // The standard input and output are that console, not files or pipes.
    bool inputIsConsole = false;
    bool outputIsConsole = false;
};
ConsoleFacts consoleFacts();

// Whether the run has a window of its own that the user reads: made for it
// alone, its input and output that window. Such a window closes as the run
// ends, so a tool says so and waits for Enter first.
inline bool hasWindowOfItsOwn(const ConsoleFacts& facts)
{
    return facts.ownConsole && facts.inputIsConsole && facts.outputIsConsole;
}

// Waits until the user presses Enter on the console (or its input ends).
void waitForEnter();

}  // namespace platform
