/*
 * Writes one JSON object for each walk by two routes: the outer object and its array go straight
 * to the JsonWriter, while the elements gather in text_ and are handed over in pieces. A walk is
 * walkStart, then records and stretches in any mix, then walkEnd.
 */
#include "inspect/json_sectors.h"

void JsonSectors::flush()
{
    json_.elements(std::string_view{text_.text(), text_.size()});
    text_.clear();
}

void JsonSectors::separate()
{
    // Fullness is tested between elements, not inside one, so each piece handed over consists of
    // whole elements.
    if (text_.full()) {
        flush();
    }
    // The first element of each piece handed to the writer comes without a
    // comma: the writer puts one between pieces.
    if (text_.size() > 0) {
        text_.add(",");
    }
}

void JsonSectors::walkStart(int track, int /*length*/)
{
    json_.beginObject();
    json_.key("track");
    json_.number(track);
    json_.key("records");
    json_.beginArray();
}

void JsonSectors::records(std::span<const D88SectorRecord> records)
{
    for (const D88SectorRecord& record : records) {
        separate();
        text_.add("{\"c\":");
        text_.addId(record.c);
        text_.add(",\"h\":");
        text_.addId(record.h);
        text_.add(",\"r\":");
        text_.addId(record.r);
        text_.add(",\"n\":");
        text_.addId(record.n);
        if (sectorFlagged(record)) {
            text_.add(",\"flags\":\"");
            text_.addFlagWords(record);
            text_.add("\"}");
        } else {
            text_.add(",\"flags\":null}");
        }
    }
}

void JsonSectors::stretch(const ListedStretch& stretch)
{
    separate();
    text_.add("{\"same_records_as\":{\"image\":");
    text_.addNumber(stretch.image);
    text_.add(",\"track\":");
    text_.addNumber(stretch.track);
    text_.add(",\"from_record\":");
    text_.addNumber(stretch.from + 1);
    text_.add(",\"record_count\":");
    text_.addNumber(stretch.count);
    text_.add("}}");
}

void JsonSectors::walkEnd()
{
    // The elements still held have to go out before the bracket, or they would land outside their
    // array.
    flush();
    json_.endArray();
    json_.endObject();
}
