/*
 * Foretells an extraction by running the inspection on the same D88 file and parsing the text
 * report it leaves. forecastExtraction writes the report to disk, closes it, reads it back and
 * hands it to forecastFromReport, which goes line by line. File lines are held per image until a
 * verdict line keeps or drops them, so the parse relies on the report's order. Whether the file
 * was read whole comes from the inspection's status, not from the report's text.
 */
#include "fuzz/extractor_forecast.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "inspect/inspect_run.h"
#include "kestrel/exit_status.h"
#include "kestrel/work_buffer.h"
#include "reader/d88_reader.h"

namespace {

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool startsWith(const std::string& text, const char* start)
{
    // From position 0, rfind can match only at the start.
    return text.rfind(start, 0) == 0;
}

}  // namespace

ExtractorForecast forecastFromReport(const std::string& report)
{
    ExtractorForecast forecast;
    // The files an image's plan writes come before the line that says what
    // the run does with the image.
    std::vector<std::pair<std::string, ForetoldFile>> imageFiles;
    long long image = -1;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        if (!startsWith(line, "image ")) {
            continue;
        }
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos) {
            continue;
        }
        const long long lineImage = std::atoll(line.c_str() + 6);
        // A new image number drops files still held from an image that got no verdict line.
        if (lineImage != image) {
            image = lineImage;
            imageFiles.clear();
        }
        const std::string text = line.substr(colon + 2);
        constexpr char offsetPart[] = ": offset ";
        constexpr char sizePart[] = ", size ";
        constexpr char crcPart[] = ": crc32 ";
        if (startsWith(text, "file ")) {
            const std::size_t nameEnd = text.find(offsetPart);
            const std::size_t sizeAt = text.find(sizePart);
            const std::size_t crcAt = text.find(crcPart);
            if (nameEnd != std::string::npos && sizeAt != std::string::npos) {
                ForetoldFile file;
                // sizeof counts the closing NUL, hence the - 1: in "file A: offset 0, size 12"
                // sizeAt is 16, and "12" begins at 16 + 7.
                file.size = std::atoll(text.c_str() + sizeAt + sizeof sizePart - 1);
                imageFiles.emplace_back(text.substr(5, nameEnd - 5), file);
            } else if (crcAt != std::string::npos && !imageFiles.empty()
                       && imageFiles.back().first == text.substr(5, crcAt - 5)) {
                // "file NAME: crc32 XXXXXXXX, sha1 ...", after the file's line.
                imageFiles.back().second.crc32 = text.substr(crcAt + sizeof crcPart - 1, 8);
            }
        } else if (startsWith(text, "kestrel-extract would ")) {
            const bool stopsHere = startsWith(text, "kestrel-extract would stop the run here");
            // Any other verdict adds nothing to the forecast, and the held files are dropped
            // below.
            if (stopsHere || text == "kestrel-extract would extract it") {
                for (const auto& [name, size] : imageFiles) {
                    forecast.files[name] = size;
                }
            }
            forecast.stops = forecast.stops || stopsHere;
            imageFiles.clear();
        }
    }
    return forecast;
}

ExtractorForecast forecastExtraction(const std::string& path, const std::string& reportPath)
{
    std::FILE* report = std::fopen(reportPath.c_str(), "wb");
    if (report == nullptr) {
        std::abort();
    }
    const auto reader = std::make_unique<D88Reader>();
    const auto workBuffer = std::make_unique<WorkBuffer>();
    const char* const argv[] = {"kestrel-inspect", path.c_str(), nullptr};
    const int status = runInspection(2, argv, *reader, *workBuffer, report, report);
    // Closing flushes the report, so it must come before the file is read back; a failed flush
    // aborts rather than yield a forecast from a partial report.
    if (std::fclose(report) != 0) {
        std::abort();
    }
    ExtractorForecast forecast = forecastFromReport(readWholeFile(reportPath));
    // Set after the parse, which returns a new forecast with readWhole still false.
    forecast.readWhole = status == exitSuccess;
    return forecast;
}
