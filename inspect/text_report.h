#pragma once

#include <cstdio>
#include <string>

#include "inspect/report_sink.h"
#include "inspect/sector_listing.h"

// The report as text, one fact a line: for each file a line naming it, its
// size and its number of images, then each image's lines, each starting
// "image N: ", then what is said of the file as a whole, each such line
// starting with its name.
//
// With `decodedNames` (an output that reads UTF-8), a disk name that is not
// plain ASCII but is valid Shift_JIS is also shown decoded, in UTF-8,
// beside its quoted bytes.
class TextReport final : public ReportSink {
public:
    explicit TextReport(std::FILE* out, bool decodedNames = false) : out_(out), decodedNames_(decodedNames) {}

    void fileFailed(const std::string& path, const std::string& reason) override;
    void fileStart(const std::string& path, std::int64_t size, int images) override;
    void image(const ImageReport& report, D88Reader& reader, bool listSectors) override;
    void fileEnd(const std::string& path, const FileEnd& end) override;
    void fileOutOfMemory(const std::string& path) noexcept override;
    void finish(int status) noexcept override;
    void endWithoutMemory() noexcept override;

private:
    std::FILE* out_;
    bool decodedNames_;
    bool firstFile_ = true;
    int images_ = 0;
    // What --sectors has listed of the file so far.
    SectorListing sectors_;
};
