#include "inspect/sector_lines.h"

#include <array>
#include <charconv>
#include <cstring>

#include "kestrel/sector_flags.h"

namespace {

constexpr std::size_t bufferSize = std::size_t{64} * 1024;
// Room for one record or one stretch: " C255 H255 R255 N255 (" and the
// longest flag words, or a stretch's words and four numbers.
constexpr std::size_t pieceRoom = 256;

// The decimal digits of 0 ... 255, padded to four bytes, and how many.
struct ByteDigits {
    std::array<char, 4> text;
    std::size_t size;
};
constexpr std::array<ByteDigits, 256> byteDigits = [] {
    std::array<ByteDigits, 256> table{};
    for (int value = 0; value < 256; ++value) {
        ByteDigits& digits = table[static_cast<std::size_t>(value)];
        if (value >= 100) {
            digits.text[digits.size++] = static_cast<char>('0' + value / 100);
        }
        if (value >= 10) {
            digits.text[digits.size++] = static_cast<char>('0' + value / 10 % 10);
        }
        digits.text[digits.size++] = static_cast<char>('0' + value % 10);
    }
    return table;
}();

}  // namespace

SectorLines::SectorLines(ReportPrinter& report) : report_(report), buffer_(new char[bufferSize]) {}

void SectorLines::add(const char* text, std::size_t size)
{
    std::memcpy(buffer_.get() + used_, text, size);
    used_ += size;
}

void SectorLines::addNumber(int value)
{
    char* const at = buffer_.get() + used_;
    used_ = static_cast<std::size_t>(std::to_chars(at, at + 16, value).ptr - buffer_.get());
}

void SectorLines::addId(int value)
{
    if (value < 0 || value > 255) {
        addNumber(value);
        return;
    }
    // Four bytes copied, however many digits: the next piece writes over the rest.
    const ByteDigits& digits = byteDigits[static_cast<std::size_t>(value)];
    std::memcpy(buffer_.get() + used_, digits.text.data(), digits.text.size());
    used_ += digits.size;
}

void SectorLines::addOrdinal(int number)
{
    // "1st", "2nd", "3rd", "4th", "11th", "12th", "13th", "21st", ...
    addNumber(number);
    const int lastTwo = number % 100;
    const int last = number % 10;
    if (lastTwo >= 11 && lastTwo <= 13) {
        add("th");
    } else {
        add(last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th", 2);
    }
}

void SectorLines::makeRoom(std::size_t room)
{
    if (bufferSize - used_ < room) {
        report_.addText(buffer_.get(), used_);
        used_ = 0;
    }
}

void SectorLines::walkStart(int track, int length)
{
    track_ = track;
    length_ = length;
    last_ = Last::nothing;
    used_ = 0;
}

void SectorLines::records(std::span<const D88SectorRecord> records)
{
    for (const D88SectorRecord& record : records) {
        makeRoom(pieceRoom);
        if (last_ == Last::nothing) {
            add("track ");
            addNumber(track_);
            add(" sectors:");
        } else if (last_ == Last::record) {
            add(",");
        } else {
            add("; then");
        }
        add(" C");
        addId(record.c);
        add(" H");
        addId(record.h);
        add(" R");
        addId(record.r);
        add(" N");
        addId(record.n);
        if (sectorFlagged(record)) {
            // Flagged records mostly come in runs of the same flags.
            const FlagFields fields{record.status, record.deleted, record.density, record.dataSize, record.n};
            if (!(fields == flagFields_) || flagWordsSize_ == 0) {
                flagFields_ = fields;
                flagWordsSize_ = writeFlagWords(record, flagWords_);
            }
            add(" (");
            add(flagWords_, flagWordsSize_);
            add(")");
        }
        last_ = Last::record;
    }
}

void SectorLines::stretch(const ListedStretch& stretch)
{
    makeRoom(pieceRoom);
    if (last_ != Last::nothing) {
        add("; then");
    } else {
        add("track ");
        addNumber(track_);
        // The whole walk is part of one listed before.
        if (stretch.count == length_) {
            add(":");
        } else {
            add(" sectors:");
        }
    }
    add(" the records of image ");
    addNumber(stretch.image);
    add(" track ");
    addNumber(stretch.track);
    add(" from its ");
    addOrdinal(stretch.from + 1);
    add(" record");
    if (!stretch.toItsEnd) {
        add(" to its ");
        addOrdinal(stretch.from + stretch.count);
    }
    last_ = Last::stretch;
}

void SectorLines::walkEnd()
{
    if (used_ > 0) {
        report_.addText(buffer_.get(), used_);
        used_ = 0;
    }
    report_.end();
}
