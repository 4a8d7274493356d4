#pragma once

#include <span>

#include "reader/d88_reader.h"
#include "reader/sector_address.h"

// The records of a track of the selected image, in the order a read walks
// them. The view stays valid until the next call.
std::span<const D88SectorRecord> trackRecords(D88Reader& reader, int track);

// The first record of the track with the C, H and R of `at` but another N,
// or nullptr: on disks written by other tools the usual reason why a
// sector is missing.
const D88SectorRecord* sameIdsOtherSize(D88Reader& reader, const SectorAddress& at);
