#pragma once

// Where a sector read starts: the index into the image's track table and the
// sector's ID fields. A sector holds 128 << n bytes.
struct SectorAddress {
    int track;
    int c;
    int h;
    int r;
    int n;
};

// The largest size code whose sector size, 128 << n, an int can hold.
inline constexpr int largestSizeCode = 23;

// The sector that follows `at` in a run of reads over a double-sided disk
// whose track sides hold sectors firstId ... lastId: after R lastId comes
// R firstId of the next track side (the other head, and after head 1 the
// next cylinder). Only the equality with lastId moves on to the next side.
inline SectorAddress nextSectorOfRun(SectorAddress at, int firstId, int lastId)
{
    if (at.r != lastId) {
        ++at.r;
        return at;
    }
    ++at.track;
    if (at.h == 0) {
        at.h = 1;
    } else {
        at.h = 0;
        ++at.c;
    }
    at.r = firstId;
    return at;
}
