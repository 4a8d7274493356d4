#pragma once

#include <cstddef>
#include <string>

#include "reader/d88_reader.h"

// What the flag bytes of a sector record say. A dump copied from real media
// keeps in each record what the floppy controller saw (its status, a
// deleted-data mark, the density) and how many data bytes it got; a record
// that says anything but "normal, double density, 128 << N bytes" is
// flagged: its bytes may not be the disk's.

bool sectorFlagged(const D88SectorRecord& record);

// The flags in words, the status first ("data CRC error", "deleted-data
// mark, deleted data", "data size 1000, not 1024"), joined by ", "; empty
// when the record is not flagged.
std::string flagWords(const D88SectorRecord& record);

// Room for the longest flag words of a record as the reader gives it
// (16-bit data size, 8-bit fields).
constexpr std::size_t flagWordsRoom = 128;
// The same words into `out`, for a listing of many records: returns their
// length. Words that would not fit are cut short.
std::size_t writeFlagWords(const D88SectorRecord& record, char (&out)[flagWordsRoom]);

// How many bytes a sector of size code `n` holds, or -1 when 128 << n is
// not a size any sector can have.
int sectorSizeOf(int n);
