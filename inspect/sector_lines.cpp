/*
 * Turns the pieces of a track's walk into one report line, gathered in text_ and handed on
 * whenever that fills up. walkStart() must come first, as it resets last_, from which records()
 * and stretch() choose the line's opening or the separator. walkEnd() sends what remains and ends
 * the line.
 */
#include "inspect/sector_lines.h"

void SectorLines::flush()
{
    if (text_.size() > 0) {
        // addText() ends no line, so a long line can go out in several pieces.
        report_.addText(text_.text(), text_.size());
        text_.clear();
    }
}

void SectorLines::walkStart(int track, int length)
{
    track_ = track;
    length_ = length;
    last_ = Last::nothing;
}

void SectorLines::records(std::span<const D88SectorRecord> records)
{
    for (const D88SectorRecord& record : records) {
        // Checked for each record, as one span may hold more than the buffer takes.
        if (text_.full()) {
            flush();
        }
        if (last_ == Last::nothing) {
            text_.add("track ");
            text_.addNumber(track_);
            text_.add(" sectors:");
        } else if (last_ == Last::record) {
            text_.add(",");
        } else {
            text_.add("; then");
        }
        text_.add(" C");
        text_.addId(record.c);
        text_.add(" H");
        text_.addId(record.h);
        text_.add(" R");
        text_.addId(record.r);
        text_.add(" N");
        text_.addId(record.n);
        if (sectorFlagged(record)) {
            text_.add(" (");
            text_.addFlagWords(record);
            text_.add(")");
        }
        last_ = Last::record;
    }
}

void SectorLines::stretch(const ListedStretch& stretch)
{
    if (text_.full()) {
        flush();
    }
    if (last_ != Last::nothing) {
        text_.add("; then");
    } else {
        text_.add("track ");
        text_.addNumber(track_);
        // The whole walk is part of one listed before.
        if (stretch.count == length_) {
            text_.add(":");
        } else {
            text_.add(" sectors:");
        }
    }
    text_.add(" the records of image ");
    text_.addNumber(stretch.image);
    text_.add(" track ");
    text_.addNumber(stretch.track);
    text_.add(" from its ");
    // `from` starts at 0 and ordinals at 1: from 3 with count 4 gives the 4th to the 7th.
    text_.addOrdinal(stretch.from + 1);
    text_.add(" record");
    if (!stretch.toItsEnd) {
        text_.add(" to its ");
        text_.addOrdinal(stretch.from + stretch.count);
    }
    last_ = Last::stretch;
}

void SectorLines::walkEnd()
{
    // The text must reach the report before the line end does.
    flush();
    report_.end();
}
