#include "kestrel/sector_flags.h"

#include <cstdio>

#include "reader/sector_address.h"

namespace {

constexpr int doubleDensity = 0x00;
constexpr int singleDensity = 0x40;
constexpr int deletedMark = 0x10;

// "name 0xNN" for a byte value the format gives no meaning to.
std::string unknownByte(const char* name, int value)
{
    char text[48];
    std::snprintf(text, sizeof text, "%s 0x%02X", name, static_cast<unsigned>(value));
    return text;
}

std::string statusWords(int status)
{
    switch (status) {
    case 0x10:
        return "deleted data";
    case 0xA0:
        return "ID CRC error";
    case 0xB0:
        return "data CRC error";
    case 0xE0:
        return "no address mark";
    case 0xF0:
        return "no data mark";
    default:
        return unknownByte("status", status);
    }
}

void append(std::string& words, const std::string& more)
{
    if (!words.empty()) {
        words += ", ";
    }
    words += more;
}

bool sizeAsExpected(const D88SectorRecord& record)
{
    return record.dataSize == sectorSizeOf(record.n);
}

}  // namespace

int sectorSizeOf(int n)
{
    // A record's data size is 16-bit, so a larger size code can never match
    // it; larger shifts would not fit an int.
    return n >= 0 && n <= largestSizeCode ? 128 << n : -1;
}

bool sectorFlagged(const D88SectorRecord& record)
{
    return record.status != 0 || record.deleted != 0 || record.density != doubleDensity || !sizeAsExpected(record);
}

std::string flagWords(const D88SectorRecord& record)
{
    std::string words;
    if (record.status != 0) {
        append(words, statusWords(record.status));
    }
    if (record.deleted == deletedMark) {
        append(words, "deleted-data mark");
    } else if (record.deleted != 0) {
        append(words, unknownByte("deleted-mark byte", record.deleted));
    }
    if (record.density == singleDensity) {
        append(words, "single density");
    } else if (record.density != doubleDensity) {
        append(words, unknownByte("density byte", record.density));
    }
    if (!sizeAsExpected(record)) {
        char text[64];
        const int expected = sectorSizeOf(record.n);
        if (expected > 0) {
            std::snprintf(text, sizeof text, "data size %d, not %d", record.dataSize, expected);
        } else {
            std::snprintf(text, sizeof text, "data size %d, N%d names no sector size", record.dataSize, record.n);
        }
        append(words, text);
    }
    return words;
}
