#pragma once

#include <span>

#include "inspect/json_writer.h"
#include "inspect/listing_text.h"
#include "inspect/sector_listing.h"

// The "sectors" of an image in the JSON report, one object a track present:
//
//   {"track":0,"records":[{"c":0,"h":0,"r":1,"n":1,"flags":null},...]}
//   {"track":5,"records":[{"same_records_as":{"image":0,"track":0,"from_record":1,"record_count":16}}]}
//
// Records listed before stand as a reference to that stretch of the earlier
// walk (from_record counts from 1, as the text report's "from its 1st
// record"). The records are put together by hand, a listing may hold
// millions of them; every text in them is plain ASCII of our own (flag
// words), which JSON takes as it stands.
class JsonSectors final : public WalkPieces {
public:
    explicit JsonSectors(JsonWriter& json) : json_(json) {}

    void walkStart(int track, int length) override;
    void records(std::span<const D88SectorRecord> records) override;
    void stretch(const ListedStretch& stretch) override;
    void walkEnd() override;

private:
    // Writes the elements put together so far into the records array.
    void flush();
    // What comes before the next element of the records array.
    void separate();

    JsonWriter& json_;
    ListingText text_;
};
