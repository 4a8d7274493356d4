#pragma once

#include "reader/d88_reader.h"
#include "inspect/report_printer.h"

// The lines of the report on what the header and the track table of the
// selected image, `image`, say: its offset, name, media type, write
// protection, disk size and the tracks present.
void printHeaderFacts(ReportPrinter& report, D88Reader& reader, int image);

// The write-protection byte of an image header in words: "none" (0x00),
// "protected" (0x10), otherwise "unknown".
const char* writeProtectionWords(int value);
