#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "kestrel/extraction_run.h"

// Where a run writes its files, and what it does with names that exist.
struct OutputRules {
    std::string folder;  // empty: the current directory
    bool noClobber = false;
};

// The path of `name` in `folder` ("" for the current directory).
std::string pathInFolder(const std::string& folder, const char* name);

// Announces and writes the output files of one D88 file's run, each
// replacing whatever had its name in one step: the name holds either what
// it held before or the whole new file. With noClobber a name that is
// taken keeps what it has, and a line says so in place of the announcement.
// A file that cannot be written, or whose name leads to the D88 file being
// read, is reported on the standard error and marks the run.
class FileOutput {
public:
    FileOutput(ExtractionRun& run, OutputRules rules) : run_(run), rules_(std::move(rules)) {}

    // Returns whether the file was written.
    bool write(const char* name, const std::uint8_t* data, int size);

    // With noClobber, whether `name` is taken, and so would be kept.
    bool wouldKeep(const char* name) const;

    // --list: `name` is listed as written, so that, as in a run, a later
    // file of this name finds it taken.
    void listed(const char* name) { listed_.insert(name); }

    // Where the standard error explains: the folder took no file at all
    // (one line said so), and nothing more is to be written into it.
    bool stopped() const { return stopped_; }

private:
    void reportFailure(const char* path, const char* reason);

    ExtractionRun& run_;
    OutputRules rules_;
    std::set<std::string> listed_;
    bool stopped_ = false;
};

// Syncs the folders the run wrote files into, once each, at the end of a
// D88 file's run; a folder that cannot be synced is reported on the
// standard error. Returns whether every one was.
bool outputFoldersSynced();
