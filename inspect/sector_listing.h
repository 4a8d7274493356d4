#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "reader/d88_reader.h"

// A stretch of a walk listed before: `count` records of the walk of image
// `image` track `track`, from its step `from` on (0 is its first record).
// `toItsEnd`: the stretch runs to the end of that walk.
struct ListedStretch {
    int image;
    int track;
    int from;
    int count;
    bool toItsEnd;
};

// Told the pieces of each track's walk as the listing finds them, to write
// them out: for each track walkStart, then records (one call or more for
// each piece of records not listed before) and stretch in the walk's
// order, then walkEnd.
class WalkPieces {
public:
    virtual void walkStart(int track, int length) = 0;
    virtual void records(std::span<const D88SectorRecord> records) = 0;
    virtual void stretch(const ListedStretch& stretch) = 0;
    virtual void walkEnd() = 0;

protected:
    ~WalkPieces() = default;
};

// The sector records of every track present, for --sectors, listed so that
// the report grows with the file's records, not with the tracks that walk
// them: the records of a walk that were listed before, by any track of any
// image, are given as that stretch of the earlier walk in place of being
// listed again. Records are the same when they are at the same file offset,
// and a walk through a record goes on through the same records as every
// other walk through it, as far as either goes.
class SectorListing {
public:
    // Lists the tracks of the selected image, number `image` of the report.
    void listImage(D88Reader& reader, int image, WalkPieces& pieces);

private:
    // Where a record was listed: image, track, its place in that track's
    // walk and the walk's length.
    struct Listed {
        std::int32_t image;
        std::int32_t track;
        std::int32_t index;
        std::int32_t walkLength;
    };
    void listWalk(D88Reader& reader, int image, int track, int length, WalkPieces& pieces);
    // How many of the `held` records before `at` (records of this walk not
    // listed before) are the records of listing `from` just before it.
    int heldInListing(D88Reader& reader, int image, const Listed& from, int held, const D88SectorRecord* at);

    // Every 16th record listed one by one and the last of each walk, by
    // file offset: a later walk through records listed before meets one of
    // them within 16 records, unless it ends first, and is named from the
    // record where it ran into them (heldInListing).
    // Open addressing, at most three quarters full, 12 bytes a slot: the
    // offset plus one (0: an empty slot) in 34 bits, the image in 6, the
    // track in 8, the place in the walk in 16 and the walk's length, so
    // that the densest file's quarter of a million fit in 6 MiB.
    struct ListedSlot {
        std::uint32_t keyLow;
        std::uint32_t keyHighAndPlace;
        std::uint32_t walkLength;
    };
    static std::uint64_t keyOf(const ListedSlot& slot);
    static Listed listedOf(const ListedSlot& slot);
    bool findListed(std::int64_t offset, Listed& listed) const;
    void addListed(std::int64_t offset, const Listed& listed);
    std::vector<ListedSlot> listed_;
    std::size_t listedCount_ = 0;
    // Room for the records of the walk being listed, read a stretch at a time.
    std::vector<D88SectorRecord> walk_;
};
