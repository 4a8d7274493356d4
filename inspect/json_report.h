#pragma once

#include <cstddef>
#include <cstdio>

#include "inspect/json_writer.h"
#include "inspect/report_sink.h"
#include "inspect/sector_listing.h"

// The report as one JSON document, UTF-8, written as the run goes:
//
//   {"tool": "kestrel-inspect", "version": ..., "files": [FILE...], "status": N}
//
// with everything the text report says under the keys the manual page
// lists. Numbers are numbers, checksums lower-case hex strings.
class JsonReport final : public ReportSink {
public:
    JsonReport(std::FILE* out, const char* version);

    void fileFailed(const std::string& path, const std::string& reason) override;
    void fileStart(const std::string& path, std::int64_t size, int images) override;
    void image(const ImageReport& report, D88Reader& reader, bool listSectors) override;
    void fileEnd(const std::string& path, const FileEnd& end) override;
    void fileOutOfMemory(const std::string& path) noexcept override;
    void endWithoutMemory() noexcept override;
    void finish(int status) noexcept override;

private:
    std::FILE* out_;
    JsonWriter json_;
    // The writer's depth inside the files array, and inside the images
    // array of the file being reported.
    std::size_t filesDepth_ = 0;
    std::size_t imagesDepth_ = 0;
    // Whether a file's object is begun and not yet ended.
    bool fileOpen_ = false;
    bool finished_ = false;
    // What --sectors has listed of the file so far.
    SectorListing sectors_;
};

// The JSON object of one image, without its sector map.
nlohmann::ordered_json imageJson(const ImageReport& report);
