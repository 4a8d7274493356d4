/*
 * Judges a sector record by four tests (status, deleted byte, density, data size against size
 * code) and puts each departure from the normal into words. sectorFlagged and writeFlagWords make
 * the same four tests separately, so a change to one belongs in the other too, or a flagged record
 * could come out with no words. The words gather in a fixed buffer through Words, and flagWords
 * copies that buffer into a string.
 */
#include "kestrel/sector_flags.h"

#include <charconv>
#include <cstring>

#include "reader/sector_address.h"

namespace {

constexpr int doubleDensity = 0x00;
constexpr int singleDensity = 0x40;
constexpr int deletedMark = 0x10;

// Appends to a fixed buffer, cutting short what does not fit.
class Words {
public:
    explicit Words(char (&out)[flagWordsRoom]) : out_(out) {}

    // One more flag, after ", " unless it is the first.
    template <std::size_t size>
    Words& flag(const char (&text)[size])
    {
        if (length_ > 0) {
            add(", ");
        }
        return add(text);
    }
    template <std::size_t size>
    Words& add(const char (&text)[size])
    {
        // The array size counts the literal's closing zero, which must stay out of the text.
        return add(text, size - 1);
    }
    Words& add(const char* text, std::size_t size)
    {
        // length_ stays at or below flagWordsRoom, so this cannot wrap; once the buffer is full,
        // room is 0 and nothing more is copied. No closing zero is written, so readers go by
        // length().
        const std::size_t room = flagWordsRoom - length_;
        const std::size_t taken = size < room ? size : room;
        std::memcpy(out_ + length_, text, taken);
        length_ += taken;
        return *this;
    }
    Words& number(int value)
    {
        // A 32-bit int needs at most 11 characters, sign included, so the conversion always fits.
        char text[16];
        const char* const end = std::to_chars(text, text + sizeof text, value).ptr;
        return add(text, static_cast<std::size_t>(end - text));
    }
    // "name 0xNN", for a byte value the format gives no meaning to.
    template <std::size_t size>
    Words& unknownByte(const char (&name)[size], int value)
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        // High digit first: 0x1C gives '1' then 'C'. Bits above the low eight are dropped.
        const char digits[] = {hex[(value >> 4) & 15], hex[value & 15]};
        return flag(name).add(" 0x").add(digits, 2);
    }
    std::size_t length() const { return length_; }

private:
    char* out_;
    std::size_t length_ = 0;
};

void addStatus(Words& words, int status)
{
    switch (status) {
    case 0x10:
        words.flag("deleted data");
        break;
    case 0xA0:
        words.flag("ID CRC error");
        break;
    case 0xB0:
        words.flag("data CRC error");
        break;
    case 0xE0:
        words.flag("no address mark");
        break;
    case 0xF0:
        words.flag("no data mark");
        break;
    default:
        words.unknownByte("status", status);
        break;
    }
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

std::size_t writeFlagWords(const D88SectorRecord& record, char (&out)[flagWordsRoom])
{
    Words words{out};
    if (record.status != 0) {
        addStatus(words, record.status);
    }
    // Separate from status 0x10: a record with both reads "deleted data, deleted-data mark".
    if (record.deleted == deletedMark) {
        words.flag("deleted-data mark");
    } else if (record.deleted != 0) {
        words.unknownByte("deleted-mark byte", record.deleted);
    }
    if (record.density == singleDensity) {
        words.flag("single density");
    } else if (record.density != doubleDensity) {
        words.unknownByte("density byte", record.density);
    }
    if (!sizeAsExpected(record)) {
        const int expected = sectorSizeOf(record.n);
        words.flag("data size ").number(record.dataSize);
        // -1 means the size code has no size, so the words name N itself instead of a size to
        // compare with.
        if (expected > 0) {
            words.add(", not ").number(expected);
        } else {
            words.add(", N").number(record.n).add(" names no sector size");
        }
    }
    return words.length();
}

std::string flagWords(const D88SectorRecord& record)
{
    char text[flagWordsRoom];
    return std::string(text, writeFlagWords(record, text));
}
