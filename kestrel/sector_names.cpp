/*
 * Words a sector's address for the report, followed by its flag words if flagged.
 */
#include "kestrel/sector_names.h"

#include <cstdio>

#include "kestrel/sector_flags.h"

std::string sectorName(const SectorAddress& at)
{
    // Five ints of up to 11 characters and 14 fixed ones fit.
    char text[96];
    std::snprintf(text, sizeof text, "track %d C%d H%d R%d N%d", at.track, at.c, at.h, at.r, at.n);
    return text;
}

std::string flaggedSectorText(const FlaggedSector& sector, int image)
{
    std::string text = sector.image == image ? "" : "image " + std::to_string(sector.image) + " ";
    return text + sectorName(sector.at) + ", " + flagWords(sector.record);
}
