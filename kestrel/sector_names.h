#pragma once

#include <string>

#include "reader/sector_address.h"
#include "kestrel/flagged_bytes.h"

// How the report names a sector.

// "track 13 C6 H1 R3 N3".
std::string sectorName(const SectorAddress& at);

// "track 13 C6 H1 R3 N3, data CRC error", with "image N " first when the
// sector is on another image than `image`, the one reported.
std::string flaggedSectorText(const FlaggedSector& sector, int image);
