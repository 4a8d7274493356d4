#include "kestrel/memory_reserve.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "kestrel/exit_status.h"
#include "kestrel/input_check.h"

namespace {

// Enough for an exception, the destructors it runs and the lines that
// report it; above the allocator's threshold for a mapping of its own, so
// that freeing it gives the address space back.
constexpr std::size_t reserveSize = std::size_t{256} << 10;

void* reserve = nullptr;
const char* tool = "";
const char* fileBeingRead = nullptr;
void (*lastWordsWithoutMemory)() = nullptr;
bool ending = false;

[[noreturn]] void endWithoutMemory()
{
    // Last words that allocate after all come back here: the second time,
    // the process just ends.
    if (!ending) {
        ending = true;
        if (lastWordsWithoutMemory != nullptr) {
            lastWordsWithoutMemory();
        }
    }
    reportOutOfMemory(tool, fileBeingRead, stdout, stderr);
    std::_Exit(exitFailure);
}

// std::bad_alloc thrown where nothing can catch it ends the process as
// running out of memory does: the library's JSON values allocate in their
// destructors. Anything else ends it as it would have. Rethrowing takes a
// little memory: should it find none, this is called again, and that too
// is running out of memory.
[[noreturn]] void onTerminate()
{
    static bool rethrown = false;
    if (rethrown) {
        endWithoutMemory();
    }
    rethrown = true;
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            endWithoutMemory();
        } catch (...) {
            // Not ours to say.
        }
    }
    std::abort();
}

void onAllocationFailure()
{
    if (reserve == nullptr) {
        endWithoutMemory();
    }
    std::free(reserve);
    reserve = nullptr;
    throw std::bad_alloc();
}

}  // namespace

void armMemoryReserve(const char* toolName)
{
    tool = toolName;
    renewMemoryReserve();
    (void)std::set_new_handler(onAllocationFailure);
    (void)std::set_terminate(onTerminate);
}

void renewMemoryReserve()
{
    if (reserve == nullptr) {
        reserve = std::malloc(reserveSize);
    }
}

void noteFileBeingRead(const char* path)
{
    fileBeingRead = path;
}

void setLastWordsWithoutMemory(void (*lastWords)())
{
    lastWordsWithoutMemory = lastWords;
}
