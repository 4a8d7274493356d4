#include "inspect/listing_text.h"

#include <array>
#include <charconv>
#include <cstring>

namespace {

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

ListingText::ListingText() : buffer_(new char[capacity]) {}

void ListingText::add(const char* text, std::size_t size)
{
    std::memcpy(buffer_.get() + size_, text, size);
    size_ += size;
}

void ListingText::addNumber(int value)
{
    char* const at = buffer_.get() + size_;
    size_ = static_cast<std::size_t>(std::to_chars(at, at + 16, value).ptr - buffer_.get());
}

void ListingText::addId(int value)
{
    if (value < 0 || value > 255) {
        addNumber(value);
        return;
    }
    // Four bytes copied, however many digits: what follows writes over the rest.
    const ByteDigits& digits = byteDigits[static_cast<std::size_t>(value)];
    std::memcpy(buffer_.get() + size_, digits.text.data(), digits.text.size());
    size_ += digits.size;
}

void ListingText::addOrdinal(int number)
{
    addNumber(number);
    const int lastTwo = number % 100;
    const int last = number % 10;
    if (lastTwo >= 11 && lastTwo <= 13) {
        add("th");
    } else {
        add(last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th", 2);
    }
}

void ListingText::addFlagWords(const D88SectorRecord& record)
{
    const FlagFields fields{record.status, record.deleted, record.density, record.dataSize, record.n};
    if (flagWordsSize_ == 0 || !(fields == flagFields_)) {
        flagFields_ = fields;
        flagWordsSize_ = writeFlagWords(record, flagWords_);
    }
    add(flagWords_, flagWordsSize_);
}
