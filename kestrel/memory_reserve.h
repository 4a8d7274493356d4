#pragma once

// Room set aside for the moment the memory runs out. Throwing
// std::bad_alloc, unwinding (a JSON value's destructor allocates) and
// reporting the failure all need a little memory, and under a tight limit
// none may be left. Once armed, the first allocation that fails frees the
// reserve and throws, so that what handles the failure has the reserve to
// work with. A failure with no reserve left ends the process: it says the
// last words set (that close a JSON document, say), prints "TOOL: FILE: out
// of memory" ("TOOL: out of memory" while no file is being read) and exits
// with status 1; so does a std::bad_alloc thrown where nothing can catch
// it (from a destructor).

// Sets the reserve aside and installs the handler, for the tool `toolName`.
void armMemoryReserve(const char* toolName);

// Sets the reserve aside again once a failure has been handled: a no-op
// while it is held, and harmless when there is still no room for it.
void renewMemoryReserve();

// The file being read, which the message names (null: none). The pointer is
// kept: its text must outlive its use.
void noteFileBeingRead(const char* path);

// What to do, allocating nothing, before a failure with no reserve ends the
// process (null: nothing).
void setLastWordsWithoutMemory(void (*lastWords)());
