#pragma once

#include <string>
#include <vector>

// One run of a tool for the benchmarks: its wall time, its peak resident
// size and its exit status (128 + the signal for one that a signal ended).
struct Timing {
    double seconds;
    long peakKiB;
    int status;
};

// A run that takes longer than this is stopped.
inline constexpr int runLimitSeconds = 60;

// Runs `argv` in `folder` with its standard streams on /dev/null. The child
// is spawned without a copy of this process, so its peak resident size is
// its own. `bench` names the benchmark in the line that says a run could
// not be started (the benchmark then ends with status 1).
Timing runOnce(const std::vector<std::string>& argv, const std::string& folder, const char* bench);
