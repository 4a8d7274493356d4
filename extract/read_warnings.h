#pragma once

#include "inspect/flagged_bytes.h"
#include "kestrel/extraction_plans.h"
#include "reader/d88_reader.h"
#include "reader/sector_address.h"

// What a run that explains itself says, on the standard error, of the
// bytes of each file it cuts: that some lie past what a read that came up
// short could get, or come from a sector the dump flags (a CRC error,
// deleted data, ...); and which sector a region that yields nothing stops
// at. The sectors are named as kestrel-inspect names them.
class ReadWarnings {
public:
    explicit ReadWarnings(D88Reader& reader) : reader_(reader) {}

    // A read of the plan of `image`, just made.
    void readDone(int image, const SectorAddress& start, int length, int got);
    // The file `name`, cut as `size` bytes from `offset` of the work buffer
    // after the last read.
    void file(const char* name, int offset, int size) const;
    // "kestrel-extract: image N, DISK disk: the REGION cannot be read: ..."
    void regionUnread(int image, const char* disk, const MusRegion& region) const;

private:
    // Where a read of `length` from `start` that got `got` bytes stopped,
    // in kestrel-inspect's words: "first missing sector: track 3 C1 H1 R1
    // N3" or "first short sector: ... (12 of 1024 bytes)".
    std::string stopText(const SectorAddress& start, int length, int got) const;
    // Whether the track lists a record with the ids of `at`, whatever data it holds.
    bool trackLists(const SectorAddress& at) const;

    D88Reader& reader_;
    FlaggedBytes flagged_;
    int image_ = 0;
    SectorAddress start_{};
    int length_ = 0;
    int got_ = 0;
};
