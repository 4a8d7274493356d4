// A POSIX terminal takes bytes, and no file is ever dropped on a tool.
#include "platform/console.h"

namespace platform {

bool terminalsTakeText()
{
    return false;
}

void writeMessage(std::FILE* stream, std::string_view text)
{
    (void)std::fwrite(text.data(), 1, text.size(), stream);
}

ConsoleFacts consoleFacts()
{
    return ConsoleFacts{};
}

void waitForEnter() {}

}  // namespace platform
