/*
 * Pairs the process's console facts with the platform's wait for Enter.
 */
#include "extract/own_console.h"

OwnConsole systemConsole()
{
    return OwnConsole{platform::consoleFacts(), platform::waitForEnter};
}
