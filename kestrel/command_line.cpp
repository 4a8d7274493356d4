#include "kestrel/command_line.h"

#include "kestrel/message_output.h"

void printVersion(std::FILE* out, const char* toolName)
{
    printMessage(out, "%s %s\n", toolName, KESTREL_VERSION);
}
