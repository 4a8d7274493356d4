#include "inspect/file_describer.h"

#include "inspect/sector_names.h"

void FileDescriber::cutRead(const FileCut& cut)
{
    readCut(cut);
    report_.line("file %s: offset %d, size %d, in the %s read", cut.name, cut.skip, cut.size, cut.name);
    printFlaggedBytes(cut.name, cut.skip, cut.size);
}

void FileDescriber::cutUnread(const FileCut& cut)
{
    readCut(cut);
    report_.line("file %s: not written, its read yields no bytes", cut.name);
}

void FileDescriber::musFile(const MusRegion& region, const char* name, const MusDirectoryEntry& entry)
{
    readRegion(region);
    // Bytes past the region are whatever earlier reads left in the buffer.
    const bool pastRegion = std::int64_t{entry.offset} + entry.size > region.length;
    report_.line("file %s: offset %d, size %d, %s the %s", name, entry.offset, entry.size,
                 pastRegion ? "reaches past" : "in", region.label);
    printFlaggedBytes(name, entry.offset, entry.size);
}

void FileDescriber::regionUnread(const MusRegion& region)
{
    readRegion(region);
    report_.line("files of the %s: not written, its read yields no bytes", region.label);
}

void FileDescriber::readCut(const FileCut& cut)
{
    apply(static_cast<std::size_t>(&cut - plan_.cuts.data()), cut.skip + cut.size);
}

void FileDescriber::readRegion(const MusRegion& region)
{
    if (&region == lastRegion_) {
        return;
    }
    lastRegion_ = &region;
    apply(plan_.cuts.size() + static_cast<std::size_t>(&region - plan_.musRegions.data()), region.length);
}

void FileDescriber::apply(std::size_t read, int length)
{
    if (read < reads_.size()) {
        buffer_.read(image_, length, reads_[read].sectors);
    }
}

void FileDescriber::printFlaggedBytes(const char* name, std::int64_t offset, std::int64_t size)
{
    const std::vector<FlaggedSector> sources = buffer_.sectorsUnder(offset, size);
    if (sources.empty()) {
        return;
    }
    report_.add("file %s: bytes from ", name);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        report_.add("%s%s", i == 0 ? "" : "; ", flaggedSectorText(sources[i], image_).c_str());
        imageCheck_.addSector(sources[i]);
    }
    report_.end();
    imageCheck_.files.emplace_back(name);
}
