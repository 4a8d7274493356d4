#pragma once

#include <cstdio>
#include <map>
#include <string>

// A file the run leaves: its size and, as the report gives it, the CRC-32
// of its bytes in 8 hex digits ("" where the report gives none).
struct ForetoldFile {
    long long size = 0;
    std::string crc32;
    bool operator==(const ForetoldFile&) const = default;
};

// What kestrel-inspect's report foretells of a kestrel-extract run on the
// same D88 file, for the fuzzers to hold the two tools to each other.
struct ExtractorForecast {
    // The run reads the file whole: kestrel-inspect's status was 0.
    bool readWhole = false;
    // Some image says "kestrel-extract would stop the run here".
    bool stops = false;
    // The files the run leaves, by name: those of the images it would
    // extract, or stop at, the later image's where two write one name.
    std::map<std::string, ForetoldFile> files;
};

// Runs kestrel-inspect on `path` with a fresh reader and work buffer, its
// report into `reportPath`, and reads the forecast from it.
ExtractorForecast forecastExtraction(const std::string& path, const std::string& reportPath);

// The forecast in a report, "image N: ..." lines as kestrel-inspect writes
// them.
ExtractorForecast forecastFromReport(const std::string& report);
