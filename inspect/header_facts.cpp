/*
 * Turns the write-protection byte into a string literal, which nobody has to free.
 */
#include "inspect/header_facts.h"

const char* writeProtectionWords(int value)
{
    switch (value) {
    case 0x00:
        return "none";
    case 0x10:
        return "protected";
    default:
        return "unknown";
    }
}
