#include "extract/read_warnings.h"

#include <algorithm>
#include <string>

#include "extract/messages.h"
#include "kestrel/sector_names.h"
#include "kestrel/message_output.h"

void ReadWarnings::readMade(int image, const PlanRead& read)
{
    image_ = image;
    last_ = read.check;
    flagged_.read(image, read.check.bytesWanted, read.sectors);
}

std::string ReadWarnings::stopText() const
{
    // A read that stopped short asked a piece of its stopping sector.
    if (last_.stopSectorWanted <= 0) {
        return "it asks for sectors of no size";
    }
    // A sector that yields nothing may still be there, with no data.
    if (last_.stopSectorListed) {
        return "first short sector: " + sectorName(last_.stopSector) + " (" + std::to_string(last_.stopSectorHeld)
               + " of " + std::to_string(last_.stopSectorWanted) + " bytes)";
    }
    return "first missing sector: " + sectorName(last_.stopSector);
}

void ReadWarnings::file(const char* name, int offset, int size) const
{
    // The bytes the read asked for and did not get: zeros, as the file is
    // written.
    const int end = std::min(offset + size, last_.bytesWanted);
    const int past = end - std::max(offset, last_.bytesRead);
    if (past > 0) {
        printMessage(stderr, messages::shortRead, name, past, size, last_.bytesRead, last_.bytesWanted,
                     stopText().c_str());
    }
    for (const FlaggedSector& sector : flagged_.sectorsUnder(offset, size)) {
        printMessage(stderr, messages::flaggedBytes, name, flaggedSectorText(sector, image_).c_str());
    }
}

void ReadWarnings::regionUnread(int image, const char* disk, const MusRegion& region) const
{
    printMessage(stderr, messages::regionUnread, messages::toolName, inputName_.c_str(), image, disk, region.label,
                 stopText().c_str());
}
