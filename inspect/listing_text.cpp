/*
 * Appends at size_ in the buffer without checking the room left or writing a terminating zero, so
 * the caller must keep to full() and clear().
 */
#include "inspect/listing_text.h"

#include <charconv>
#include <cstring>

ListingText::ListingText() : buffer_(new char[capacity]) {}

void ListingText::addNumber(int value)
{
    char* const at = buffer_.get() + size_;
    size_ = static_cast<std::size_t>(std::to_chars(at, at + 16, value).ptr - buffer_.get());
}

void ListingText::addOrdinal(int number)
{
    addNumber(number);
    const int lastTwo = number % 100;
    const int last = number % 10;
    // 111 leaves 11 and takes "th", while 121 leaves 21 and takes "st".
    if (lastTwo >= 11 && lastTwo <= 13) {
        add("th");
    } else {
        add(last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th", 2);
    }
}

void ListingText::addFlagWords(const D88SectorRecord& record)
{
    const FlagFields fields{record.status, record.deleted, record.density, record.dataSize, record.n};
    // A size of 0 means no words are kept yet.
    if (flagWordsSize_ == 0 || !(fields == flagFields_)) {
        flagFields_ = fields;
        flagWordsSize_ = writeFlagWords(record, flagWords_);
    }
    add(flagWords_, flagWordsSize_);
}
