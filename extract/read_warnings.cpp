#include "extract/read_warnings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "extract/messages.h"
#include "inspect/read_stop.h"
#include "inspect/sector_names.h"
#include "inspect/sectors_of_read.h"
#include "kestrel/message_output.h"

void ReadWarnings::readDone(int image, const SectorAddress& start, int length, int got)
{
    image_ = image;
    start_ = start;
    length_ = length;
    got_ = got;
    flagged_.read(image, length, sectorsOfRead(reader_, start, length, got));
}

std::string ReadWarnings::stopText(const SectorAddress& start, int length, int got) const
{
    const std::optional<ReadStop> stop = readStop(reader_, start, length, got);
    if (!stop) {
        return "it asks for sectors of no size";
    }
    // A sector that yields nothing may still be there, with no data.
    if (stop->held > 0 || trackLists(stop->at)) {
        return "first short sector: " + sectorName(stop->at) + " (" + std::to_string(stop->held) + " of "
               + std::to_string(stop->wanted) + " bytes)";
    }
    return "first missing sector: " + sectorName(stop->at);
}

bool ReadWarnings::trackLists(const SectorAddress& at) const
{
    static std::array<std::uint8_t, 4 * std::size_t{D88Reader::maxTrackRecords}> ids;
    const int listed = reader_.listSectorIds(at.track, ids.data(), static_cast<int>(ids.size()));
    for (int i = 0; i + 4 <= listed; i += 4) {
        if (ids[i] == at.c && ids[i + 1] == at.h && ids[i + 2] == at.r && ids[i + 3] == at.n) {
            return true;
        }
    }
    return false;
}

void ReadWarnings::file(const char* name, int offset, int size) const
{
    // The bytes the read asked for and did not get: zeros, as the file is
    // written.
    const int end = std::min(offset + size, length_);
    const int past = end - std::max(offset, got_);
    if (past > 0) {
        printMessage(stderr, messages::shortRead, name, past, size, got_, length_,
                     stopText(start_, length_, got_).c_str());
    }
    for (const FlaggedSector& sector : flagged_.sectorsUnder(offset, size)) {
        printMessage(stderr, messages::flaggedBytes, name, flaggedSectorText(sector, image_).c_str());
    }
}

void ReadWarnings::regionUnread(int image, const char* disk, const MusRegion& region) const
{
    printMessage(stderr, messages::regionUnread, messages::toolName, image, disk, region.label,
                 stopText(region.start, region.length, 0).c_str());
}
