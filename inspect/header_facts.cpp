#include "inspect/header_facts.h"

#include <cstdint>
#include <cstring>

#include "reader/image_facts.h"

void printHeaderFacts(ReportPrinter& report, D88Reader& reader, int image)
{
    report.add("offset ").addNumberAndHex(reader.imageOffset(image)).end();
    const char* name = reader.diskName();
    report.add("name ").addQuoted(reinterpret_cast<const std::uint8_t*>(name), static_cast<int>(std::strlen(name))).end();
    report.line("media type 0x%02X (%s)", static_cast<unsigned>(reader.mediaType()), mediaTypeName(reader.mediaType()));
    report.line("write protection 0x%02X (%s)", static_cast<unsigned>(reader.writeProtection()),
                writeProtectionWords(reader.writeProtection()));
    report.add("disk size ").addNumberAndHex(reader.diskSizeField()).end();

    const int tableLength = trackTableLength(reader);
    int present = 0;
    for (int track = 0; track < tableLength; ++track) {
        present += trackPresent(reader, track) ? 1 : 0;
    }
    report.line("tracks present %d (track table of %d entries)", present, tableLength);
}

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
