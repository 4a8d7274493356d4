#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reader/d88_reader.h"
#include "reader/header_judgement.h"
#include "inspect/image_report.h"

// How one file of the command line ended.
struct FileEnd {
    // Whether it is D88 as a whole, and why not.
    bool d88 = true;
    std::string notD88Reason;
    // What lies after its images.
    std::vector<HeaderFinding> findings;
    // When it could not be read whole: why (the report stops after the
    // image in which that happened); empty otherwise.
    std::string error;
};

// Where the reports of a run go, file by file, image by image: the text
// report or the JSON document. Each call comes in this order for each file:
// fileFailed alone, or fileStart, image for each image, fileEnd; finish
// once after the last file. Should the memory run out in any of them,
// fileOutOfMemory ends that file's report in their place.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    // The file could not be opened or read at all.
    virtual void fileFailed(const std::string& path, const std::string& reason) = 0;
    virtual void fileStart(const std::string& path, std::int64_t size, int images) = 0;
    // `reader` has the image selected, for the listing of its tracks when
    // `listSectors`.
    virtual void image(const ImageReport& report, D88Reader& reader, bool listSectors) = 0;
    virtual void fileEnd(const std::string& path, const FileEnd& end) = 0;
    // The memory ran out while the file was reported, or before its report
    // began: what was written of it is ended soundly, with that error.
    virtual void fileOutOfMemory(const std::string& path) noexcept = 0;
    // The run's exit status. Allocates nothing.
    virtual void finish(int status) noexcept = 0;
    // The memory ran out with none left to report with: ends the report
    // soundly, as a run with status 1, allocating nothing.
    virtual void endWithoutMemory() noexcept = 0;
};
