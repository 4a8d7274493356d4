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
