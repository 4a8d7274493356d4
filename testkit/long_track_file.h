#pragma once

#include "testkit/d88_image_builder.h"

namespace d88test {

// A file that makes every sector read walk one long track: image 0 holds a
// single track of `records` records, each claiming `records` sectors, junk
// first and then the label, PROG and both MUS regions of a master disk; all
// of its track-table entries point at that track. Images 1 ... images - 1
// are bare headers whose entries reach back to the same track through
// negative offsets, so every image of the file is that master disk.
// With `stagger` > 0, track t starts t * stagger junk records further on:
// each track is then a walk of its own, over the same records.
Bytes longTrackFile(int records, int images, int stagger = 0);

// `count` whole master disks with the sample files, one after another.
Bytes masterDisksFile(int count);

}  // namespace d88test
