/*
 * Turns the calls of a plan walk into file reports. The walk's reads are answered in order from
 * those already made, while buffer_ separately tracks which sectors lie where; it takes up a cut's
 * or region's read before a file is looked up in it. Checksums come from the bytes in the work
 * buffer at that moment, so a file's call must come before the next read overwrites them.
 */
#include "inspect/file_describer.h"

#include <algorithm>
#include <utility>

int FileDescriber::read(ExtractionRun& run, const SectorAddress& /*start*/, int /*length*/)
{
    // Past the last read made, the walk gets 0 bytes and the work buffer stays as it is.
    if (nextRead_ >= reads_.size()) {
        return 0;
    }
    const PlanRead& made = reads_[nextRead_++];
    std::copy(made.bytes.begin(), made.bytes.end(), run.workBuffer.data());
    return made.check.bytesRead;
}

void FileDescriber::cutRead(const FileCut& cut)
{
    readCut(cut);
    FileReport file;
    file.name = cut.name;
    file.read = cut.name;
    file.offset = cut.skip;
    file.size = cut.size;
    addFile(std::move(file));
}

void FileDescriber::cutUnread(const FileCut& cut)
{
    readCut(cut);
    FileReport file;
    file.name = cut.name;
    file.read = cut.name;
    file.written = false;
    // Does not go through addFile: with nothing written there are no bytes to sum or flag.
    report_.files.push_back(std::move(file));
}

void FileDescriber::musFile(const MusRegion& region, const char* name, const MusDirectoryEntry& entry)
{
    readRegion(region);
    FileReport file;
    file.name = name;
    file.read = region.label;
    file.fromRegion = true;
    file.offset = entry.offset;
    file.size = entry.size;
    // Bytes past the region are whatever earlier reads left in the buffer.
    file.pastRegion = std::int64_t{entry.offset} + entry.size > region.length;
    addFile(std::move(file));
}

void FileDescriber::regionUnread(const MusRegion& region)
{
    readRegion(region);
    FileReport file;
    file.read = region.label;
    file.written = false;
    file.fromRegion = true;
    report_.files.push_back(std::move(file));
}

void FileDescriber::readCut(const FileCut& cut)
{
    apply(static_cast<std::size_t>(&cut - plan_.cuts.data()), cut.skip + cut.size);
}

void FileDescriber::readRegion(const MusRegion& region)
{
    // Only the last region is remembered, so the calls for one region must come in a row.
    if (&region == lastRegion_) {
        return;
    }
    lastRegion_ = &region;
    // Regions follow the cuts in reads_: with 2 cuts, the second region is read 3, counted from 0.
    apply(plan_.cuts.size() + static_cast<std::size_t>(&region - plan_.musRegions.data()), region.length);
}

void FileDescriber::apply(std::size_t read, int length)
{
    if (read < reads_.size()) {
        buffer_.read(image_, length, reads_[read].sectors);
    }
}

void FileDescriber::addFile(FileReport file)
{
    // Offset and size are at most 65,535 each: inside the work buffer.
    file.checksums = checksumsOf(workBuffer_ + file.offset, static_cast<std::size_t>(file.size));
    file.flagged = buffer_.sectorsUnder(file.offset, file.size);
    if (!file.flagged.empty()) {
        for (const FlaggedSector& sector : file.flagged) {
            report_.check.addSector(sector);
        }
        report_.check.files.push_back(file.name);
    }
    report_.files.push_back(std::move(file));
}
