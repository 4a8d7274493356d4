#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

#include "reader/d88_reader.h"
#include "kestrel/sector_flags.h"

// The text of a listing of sector records, which may hold millions of them,
// put together by hand in a buffer of its own (no formatting call, no
// allocation for each record), for its owner to hand on in large pieces:
// each piece of a listing is written after room(), and once full() the
// owner takes text() and clear()s it.
// The decimal digits of 0 ... 255, padded to four bytes, and how many.
struct ListingByteDigits {
    std::array<char, 4> text;
    std::size_t size;
};
inline constexpr std::array<ListingByteDigits, 256> listingByteDigits = [] {
    std::array<ListingByteDigits, 256> table{};
    for (int value = 0; value < 256; ++value) {
        ListingByteDigits& digits = table[static_cast<std::size_t>(value)];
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

class ListingText {
public:
    ListingText();

    // Whether less than the room of one piece is left.
    bool full() const { return size_ > capacity - pieceRoom; }
    const char* text() const { return buffer_.get(); }
    std::size_t size() const { return size_; }
    void clear() { size_ = 0; }

    template <std::size_t size>
    void add(const char (&text)[size])
    {
        add(text, size - 1);
    }
    // Inline, so that a word of known length is a copy of a few bytes.
    void add(const char* text, std::size_t size)
    {
        std::memcpy(buffer_.get() + size_, text, size);
        size_ += size;
    }
    void addNumber(int value);
    // A record's C, H, R or N: 0 ... 255.
    void addId(int value)
    {
        if (value < 0 || value > 255) {
            addNumber(value);
            return;
        }
        // Four bytes copied, however many digits: what follows writes over
        // the rest.
        const ListingByteDigits& digits = listingByteDigits[static_cast<std::size_t>(value)];
        std::memcpy(buffer_.get() + size_, digits.text.data(), digits.text.size());
        size_ += digits.size;
    }
    // "1st", "2nd", "3rd", "4th", "11th", "12th", "13th", "21st", ...
    void addOrdinal(int number);
    // The record's flag words (flagWords).
    void addFlagWords(const D88SectorRecord& record);

private:
    static constexpr std::size_t capacity = std::size_t{64} * 1024;
    // The most one piece writes: a record with the longest flag words, or a
    // stretch's words and four numbers.
    static constexpr std::size_t pieceRoom = 256;

    // What the flag words of a record depend on.
    struct FlagFields {
        int status = 0;
        int deleted = 0;
        int density = 0;
        int dataSize = 0;
        int n = 0;
        bool operator==(const FlagFields&) const = default;
    };

    std::unique_ptr<char[]> buffer_;
    std::size_t size_ = 0;
    // The words of the last flagged record, and its fields: flagged records
    // mostly come in runs of the same flags.
    FlagFields flagFields_;
    char flagWords_[flagWordsRoom] = {};
    std::size_t flagWordsSize_ = 0;
};
