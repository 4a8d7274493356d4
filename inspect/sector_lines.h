#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "kestrel/sector_flags.h"
#include "inspect/report_printer.h"
#include "inspect/sector_listing.h"

// The --sectors lines of the text report, one a track present:
//
//   track 0 sectors: C0 H0 R1 N1, C0 H0 R2 N1 (data CRC error), ...
//   track 5: the records of image 0 track 0 from its 1st record
//   track 6 sectors: C0 H0 R4 N1; then the records of image 0 track 0 from its 1st record to its 2nd
//
// A listing may hold millions of records, so each line is put together in a
// buffer of its own by hand and goes to the report in large pieces.
class SectorLines final : public WalkPieces {
public:
    explicit SectorLines(ReportPrinter& report);

    void walkStart(int track, int length) override;
    void records(std::span<const D88SectorRecord> records) override;
    void stretch(const ListedStretch& stretch) override;
    void walkEnd() override;

private:
    // What the line holds last, which decides what comes before the next piece.
    enum class Last { nothing, record, stretch };

    void add(const char* text, std::size_t size);
    template <std::size_t size>
    void add(const char (&text)[size])
    {
        add(text, size - 1);
    }
    void addNumber(int value);
    // A record's C, H, R or N: 0 ... 255.
    void addId(int value);
    void addOrdinal(int number);
    // Hands what the buffer holds to the report once it holds `room` bytes
    // or fewer of free space.
    void makeRoom(std::size_t room);

    // What the flag words of a record depend on.
    struct FlagFields {
        int status = 0;
        int deleted = 0;
        int density = 0;
        int dataSize = 0;
        int n = 0;
        bool operator==(const FlagFields&) const = default;
    };

    ReportPrinter& report_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    int track_ = 0;
    int length_ = 0;
    Last last_ = Last::nothing;
    // The words of the last flagged record listed, and its fields.
    FlagFields flagFields_;
    char flagWords_[flagWordsRoom] = {};
    std::size_t flagWordsSize_ = 0;
};
