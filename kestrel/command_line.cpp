/*
 * Prints a tool's name with the version that the KESTREL_VERSION macro holds.
 */
#include "kestrel/command_line.h"

#include "kestrel/message_output.h"

const char* projectVersion()
{
    return KESTREL_VERSION;
}

void printVersion(std::FILE* out, const char* toolName)
{
    printMessage(out, "%s %s\n", toolName, projectVersion());
}
