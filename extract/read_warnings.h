#pragma once

#include <string>
#include <utility>

#include "kestrel/flagged_bytes.h"
#include "kestrel/plan_read.h"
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
    // `inputName`: how the messages name the D88 file, quoted as needed.
    explicit ReadWarnings(std::string inputName) : inputName_(std::move(inputName)) {}

    // A read of the plan of `image`, just made, with its sectors and where
    // it stopped.
    void readMade(int image, const PlanRead& read);
    // The file `name`, cut as `size` bytes from `offset` of the work buffer
    // after the last read.
    void file(const char* name, int offset, int size) const;
    // "kestrel-extract: FILE: image N, DISK disk: the REGION cannot be read: ..."
    void regionUnread(int image, const char* disk, const MusRegion& region) const;

private:
    // Where the last read stopped, in kestrel-inspect's words: "first
    // missing sector: track 3 C1 H1 R1 N3" or "first short sector: ... (12
    // of 1024 bytes)".
    std::string stopText() const;

    std::string inputName_;
    FlaggedBytes flagged_;
    int image_ = 0;
    PlanReadCheck last_{};
};
