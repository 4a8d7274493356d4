#include "platform/command_line.h"

namespace platform {

char** commandLineArguments(int& /*argc*/, char** argv)
{
    return argv;
}

}  // namespace platform
