#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "reader/d88_reader.h"
#include "reader/sector_address.h"

// The records of a track of the selected image, in the order a read walks
// them, into the start of `records`, the caller's room for the longest walk
// (reused from call to call); returns how many.
std::size_t trackRecords(D88Reader& reader, int track, std::vector<D88SectorRecord>& records);

// The first record of the track with the C, H and R of `at` but another N,
// if any: on disks written by other tools the usual reason why a sector is
// missing.
std::optional<D88SectorRecord> sameIdsOtherSize(D88Reader& reader, const SectorAddress& at);
