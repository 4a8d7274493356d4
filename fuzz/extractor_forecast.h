#pragma once

#include <cstdio>
#include <map>
#include <string>

// What kestrel-inspect's report foretells of a kestrel-extract run on the
// same D88 file, for the fuzzers to hold the two tools to each other.
struct ExtractorForecast {
    // The run reads the file whole: kestrel-inspect's status was 0.
    bool readWhole = false;
    // Some image says "kestrel-extract would stop the run here".
    bool stops = false;
    // The files the run leaves, by name, with their sizes: those of the
    // images it would extract, or stop at, the later image's where two write
    // one name.
    std::map<std::string, long long> files;
};

// Runs kestrel-inspect on `path` with a fresh reader and work buffer, its
// report into `reportPath`, and reads the forecast from it.
ExtractorForecast forecastExtraction(const std::string& path, const std::string& reportPath);

// The forecast in a report, "image N: ..." lines as kestrel-inspect writes
// them.
ExtractorForecast forecastFromReport(const std::string& report);
