#pragma once

#include "testkit/d88_image_builder.h"

namespace d88test {

// The records of a master disk that its reads ask for (the label sector,
// PROG and both MUS regions), each once, in the order first asked for.
std::vector<SectorRecord> masterReadRecords();

// A file that makes every sector read walk one long track: image 0 holds a
// single track of `records` records, each claiming `records` sectors, junk
// first and then the label, PROG and both MUS regions of a master disk; all
// of its track-table entries point at that track. Images 1 ... images - 1
// are bare headers whose entries reach back to the same track through
// negative offsets, so every image of the file is that master disk.
// With `stagger` > 0, track t starts t * stagger junk records further on:
// each track is then a walk of its own, over the same records.
Bytes longTrackFile(int records, int images, int stagger = 0);

// The same with image 0's long track there `chains` times, each copy after
// a record of count 0, so that no copy's records lead into the next; track
// t of every image starts at copy t % chains. Reads that go from track to
// track go from chain to chain.
Bytes longTrackChainsFile(int records, int chains, int images);

// `count` whole master disks with the sample files, one after another.
Bytes masterDisksFile(int count);

}  // namespace d88test
