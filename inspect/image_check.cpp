/*
 * Keeps flagged sectors in the order first seen, comparing each new one with all those held.
 */
#include "inspect/image_check.h"

#include <algorithm>

void ImageCheck::addSector(const FlaggedSector& sector)
{
    const bool seen = std::any_of(sectors.begin(), sectors.end(),
                                  [&](const FlaggedSector& known) { return sameSector(known, sector); });
    if (!seen) {
        sectors.push_back(sector);
    }
}
