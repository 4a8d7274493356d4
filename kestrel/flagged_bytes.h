#pragma once

#include <cstdint>
#include <vector>

#include "reader/d88_reader.h"
#include "reader/sector_address.h"
#include "kestrel/plan_read.h"

// A flagged sector, and the image it was read from.
struct FlaggedSector {
    int image;
    SectorAddress at;
    D88SectorRecord record;
};

// Which bytes of the work buffer came from flagged sectors, read after
// read, as the buffer fills in a run: each read first clears the bytes it
// asks for and then copies its sectors' bytes there; the bytes beyond keep
// what earlier reads (of earlier images too) left. A file is cut from the
// buffer, so the flagged sectors under its bytes are the ones it takes
// bytes from.
class FlaggedBytes {
public:
    // A read of `length` bytes from the start of the buffer, on `image`,
    // that asked for `sectors`.
    void read(int image, int length, const std::vector<SectorRead>& sectors);
    // The flagged sectors whose bytes lie in `size` bytes from `offset`,
    // each once, in the order of the buffer.
    std::vector<FlaggedSector> sectorsUnder(std::int64_t offset, std::int64_t size) const;

private:
    struct Span {
        std::int64_t begin;
        std::int64_t end;
        FlaggedSector sector;
    };
    std::vector<Span> spans_;  // in buffer order, none overlapping
};

bool sameSector(const FlaggedSector& a, const FlaggedSector& b);
