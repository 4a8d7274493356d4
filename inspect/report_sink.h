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
// once after the last file.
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
    // The run's exit status.
    virtual void finish(int status) = 0;
};
