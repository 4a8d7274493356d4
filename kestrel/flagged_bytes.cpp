#include "kestrel/flagged_bytes.h"

#include <algorithm>

#include "kestrel/sector_flags.h"

bool sameSector(const FlaggedSector& a, const FlaggedSector& b)
{
    return a.image == b.image && a.at.track == b.at.track && a.at.c == b.at.c && a.at.h == b.at.h
           && a.at.r == b.at.r && a.at.n == b.at.n;
}

void FlaggedBytes::read(int image, int length, const std::vector<SectorRead>& sectors)
{
    // What lies in the cleared bytes is gone; a span reaching past them
    // keeps its tail.
    std::vector<Span> kept;
    for (Span span : spans_) {
        if (span.end <= length) {
            continue;
        }
        span.begin = std::max<std::int64_t>(span.begin, length);
        kept.push_back(span);
    }
    std::vector<Span> fresh;
    for (const SectorRead& sector : sectors) {
        if (sector.found && sector.bytesCopied > 0 && sectorFlagged(sector.record)) {
            const std::int64_t begin = sector.bufferOffset;
            fresh.push_back(Span{begin, begin + sector.bytesCopied, FlaggedSector{image, sector.at, sector.record}});
        }
    }
    // The read's sectors lie before `length`, the kept tails after it.
    fresh.insert(fresh.end(), kept.begin(), kept.end());
    spans_ = std::move(fresh);
}

std::vector<FlaggedSector> FlaggedBytes::sectorsUnder(std::int64_t offset, std::int64_t size) const
{
    std::vector<FlaggedSector> found;
    // An empty file takes no bytes, wherever its entry points.
    if (size <= 0) {
        return found;
    }
    const std::int64_t end = offset + size;
    for (const Span& span : spans_) {
        if (span.begin >= end || span.end <= offset) {
            continue;
        }
        const bool seen = std::any_of(found.begin(), found.end(),
                                      [&](const FlaggedSector& known) { return sameSector(known, span.sector); });
        if (!seen) {
            found.push_back(span.sector);
        }
    }
    return found;
}
