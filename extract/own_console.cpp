#include "extract/own_console.h"

OwnConsole systemConsole()
{
    return OwnConsole{platform::consoleFacts(), platform::waitForEnter};
}

bool hasWindowOfItsOwn(const platform::ConsoleFacts& facts)
{
    return facts.ownConsole && facts.inputIsConsole && facts.outputIsConsole;
}
