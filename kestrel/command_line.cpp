#include "kestrel/command_line.h"

void printVersion(std::FILE* out, const char* toolName)
{
    std::fprintf(out, "%s %s\n", toolName, KESTREL_VERSION);
}
