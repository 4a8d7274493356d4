#pragma once

#include <span>

#include "inspect/listing_text.h"
#include "inspect/report_printer.h"
#include "inspect/sector_listing.h"

// The --sectors lines of the text report, one a track present:
//
//   track 0 sectors: C0 H0 R1 N1, C0 H0 R2 N1 (data CRC error), ...
//   track 5: the records of image 0 track 0 from its 1st record
//   track 6 sectors: C0 H0 R4 N1; then the records of image 0 track 0 from its 1st record to its 2nd
class SectorLines final : public WalkPieces {
public:
    explicit SectorLines(ReportPrinter& report) : report_(report) {}

    void walkStart(int track, int length) override;
    void records(std::span<const D88SectorRecord> records) override;
    void stretch(const ListedStretch& stretch) override;
    void walkEnd() override;

private:
    // What the line holds last, which decides what comes before the next piece.
    enum class Last { nothing, record, stretch };

    // Hands the text to the report, once it is full or the line is whole.
    void flush();

    ReportPrinter& report_;
    ListingText text_;
    int track_ = 0;
    int length_ = 0;
    Last last_ = Last::nothing;
};
