#pragma once

#include "reader/d88_reader.h"

// What the header and the track table of the selected image say about it.

// The usual name of a media-type byte ("2D", "2DD", "2HD", "1D", "1DD"), or
// "unknown".
const char* mediaTypeName(int mediaType);

// How many entries at the start of the track table are track offsets. The
// header has room for D88Reader::maxTracks of them, but a file may start
// its first track inside that room (at 0x2A0, say, after 160 entries): the
// entries from there on are that track's first bytes, not offsets.
int trackTableLength(const D88Reader& reader);

// Whether the track lists at least one sector record.
bool trackPresent(D88Reader& reader, int track);
