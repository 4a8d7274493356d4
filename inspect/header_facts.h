#pragma once

// The write-protection byte of an image header in words: "none" (0x00),
// "protected" (0x10), otherwise "unknown".
const char* writeProtectionWords(int value);
