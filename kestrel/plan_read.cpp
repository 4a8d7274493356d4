#include "kestrel/plan_read.h"

#include <algorithm>
#include <cstddef>

#include "kestrel/sector_flags.h"

namespace {

// Keeps each piece of a read as the reader takes it.
class PieceLog final : public D88ReadListener {
public:
    struct Piece {
        SectorAddress at;
        bool found;
        D88SectorRecord record;
        int wanted;
        int copied;
    };

    void piece(const D88ReadPiece& piece) override
    {
        pieces.push_back(Piece{piece.at, piece.record != nullptr,
                               piece.record != nullptr ? *piece.record : D88SectorRecord{}, piece.wanted,
                               piece.copied});
    }

    std::vector<Piece> pieces;
};

}  // namespace

PlanRead readAndCheck(ExtractionRun& run, const SectorAddress& start, int length)
{
    PieceLog log;
    const int bytesRead = readIntoWorkBuffer(run, start, length, log);
    PlanRead read{PlanReadCheck{bytesRead, length, start, 0, 0, false}, {}, {}};
    if (length > 0) {
        read.bytes.assign(run.workBuffer.data(), run.workBuffer.data() + length);
    }
    if (sectorSizeOf(start.n) <= 0 || length <= 0) {
        return read;
    }
    // The pieces it counted; a read that failed counts none, whatever it got.
    int done = 0;
    std::size_t next = 0;
    for (; next < log.pieces.size() && done < bytesRead; ++next) {
        const PieceLog::Piece& piece = log.pieces[next];
        read.sectors.push_back(SectorRead{piece.at, done, piece.wanted, piece.found, piece.record});
        done += piece.wanted;
    }
    if (bytesRead >= length || next >= log.pieces.size()) {
        return read;
    }
    // The sector it stopped at: too short for its piece, but what it holds of
    // it is copied all the same; one that is not there copies nothing.
    const PieceLog::Piece& stop = log.pieces[next];
    read.check.stopSector = stop.at;
    read.check.stopSectorWanted = stop.wanted;
    read.check.stopSectorHeld = stop.copied;
    read.check.stopSectorListed = stop.found;
    read.sectors.push_back(SectorRead{stop.at, bytesRead, stop.copied, stop.found, stop.record});
    return read;
}
