/*
 * Feeds the same bytes to a running CRC-32 and a running SHA-1, so that data may come in pieces,
 * and writes both as hex text at the end.
 */
#include "inspect/checksums.h"

#include <cstdio>

#include "inspect/crc32.h"

void ChecksumMaker::update(const std::uint8_t* bytes, std::size_t size)
{
    sha1_.update(bytes, size);
    crc_ = continueCrc32(crc_, bytes, size);
}

Checksums ChecksumMaker::finish()
{
    Checksums out;
    // Eight digits and the ending zero: a 32-bit value never needs more.
    char crcText[9];
    std::snprintf(crcText, sizeof crcText, "%08lx", static_cast<unsigned long>(crc_));
    out.crc32 = crcText;
    static constexpr char hexDigits[] = "0123456789abcdef";
    for (const std::uint8_t byte : sha1_.finish()) {
        out.sha1 += hexDigits[byte >> 4];
        out.sha1 += hexDigits[byte & 15];
    }
    return out;
}

Checksums checksumsOf(const std::uint8_t* bytes, std::size_t size)
{
    ChecksumMaker maker;
    maker.update(bytes, size);
    return maker.finish();
}
