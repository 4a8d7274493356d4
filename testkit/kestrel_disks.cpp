/*
 * Builds the disks of the KESTREL set in memory, along with the sample files that go on them. A
 * disk starts out with its label sector; PROG and the MUS regions are then written over runs of
 * 1024-byte sectors. File counts and lengths are checked first, so that too long a region throws
 * instead of running on into its neighbour's sectors. A region is a directory of four-byte entries
 * with the files right behind it. The sector helpers work out places on such disks, for tests that
 * damage or leave out single sectors.
 */
#include "testkit/kestrel_disks.h"

#include <cstdio>
#include <stdexcept>

namespace d88test {

namespace {

// The master's F region begins nine sectors into its P region.
constexpr std::size_t masterPRoom = 9 * 1024;
// Sixteen sectors: track 14 R 5, then the whole of tracks 15 to 17.
constexpr std::size_t masterFLength = 16384;
// Seven sectors: all of track 62, then track 63 R 1 and R 2, which ends right before dataFStart at
// R 3.
constexpr std::size_t dataPLength = 7168;
constexpr std::size_t dataFLength = 10240;

// The room has to hold the directory too: ten master P files can have 9216 - 40 = 9176 bytes
// between them.
Bytes regionBytes(const std::vector<Bytes>& files, std::size_t room)
{
    Bytes region = musRegion(files);
    if (region.size() > room) {
        throw std::length_error("files do not fit their region");
    }
    return region;
}

void requireCounts(const MusFiles& files, std::size_t pCount, std::size_t fCount)
{
    if (files.pForm.size() != pCount || files.fForm.size() != fCount) {
        throw std::invalid_argument("wrong number of MUS files for this disk");
    }
}

}  // namespace

// Entry k fills bytes 4k to 4k + 3, low byte first: offset 0x1234 is stored as 34 12. Larger
// values are cut to 16 bits, and an entry past the region's end makes at() throw.
void setEntry(Bytes& region, int k, int offset, int size)
{
    const std::size_t at = 4 * static_cast<std::size_t>(k);
    region.at(at) = static_cast<std::uint8_t>(offset);
    region.at(at + 1) = static_cast<std::uint8_t>(offset >> 8);
    region.at(at + 2) = static_cast<std::uint8_t>(size);
    region.at(at + 3) = static_cast<std::uint8_t>(size >> 8);
}

// The directory's room is taken first, so region.size() is the next file's offset at each turn.
// With eleven files, the first of 437 bytes, the offsets begin 44, 481.
Bytes musRegion(const std::vector<Bytes>& files)
{
    Bytes region(4 * files.size(), 0);
    for (std::size_t k = 0; k < files.size(); ++k) {
        setEntry(region, static_cast<int>(k), static_cast<int>(region.size()), static_cast<int>(files[k].size()));
        region.insert(region.end(), files[k].begin(), files[k].end());
    }
    return region;
}

// For the label sector, track 2 R 1: 688 + (10 + 0) * 1040 = 11088.
std::size_t recordOffset(const SectorAddress& at)
{
    constexpr std::size_t recordSize = 16 + 1024;
    constexpr std::size_t sectorsPerSide = 5;
    return ImageBuilder::headerSize
           + (static_cast<std::size_t>(at.track) * sectorsPerSide + static_cast<std::size_t>(at.r - 1)) * recordSize;
}

std::vector<SectorAddress> sectorRun(const SectorAddress& start, int count)
{
    std::vector<SectorAddress> run;
    SectorAddress at = start;
    for (int i = 0; i < count; ++i) {
        run.push_back(at);
        at = nextInRun(at);
    }
    return run;
}

// The disk comes by value because findSector is not const. Only records with the ids of an
// ordinary disk are looked up, so one with other ids would be dropped.
ImageBuilder withoutSectors(ImageBuilder disk, const std::vector<SectorAddress>& missing, const std::string& name)
{
    ImageBuilder copy;
    copy.name(name).media(0x00);
    for (int track = 0; track < 80; ++track) {
        for (int r = 1; r <= 5; ++r) {
            const SectorAddress at{track, track / 2, track % 2, r, 3};
            bool gone = false;
            for (const SectorAddress& m : missing) {
                gone = gone || sameSector(m, at);
            }
            const SectorRecord* record = disk.findSector(at);
            if (!gone && record != nullptr) {
                copy.addSector(track, *record);
            }
        }
    }
    return copy;
}

Bytes labelSectorBytes(const std::string& label42, std::uint8_t filler)
{
    Bytes sector(1024, filler);
    // A label shorter than 42 characters is filled up with zero bytes, not with the filler.
    for (std::size_t i = 0; i < 43; ++i) {
        sector[i] = i < label42.size() ? static_cast<std::uint8_t>(label42[i]) : 0;
    }
    return sector;
}

ImageBuilder labelledDisk(const std::string& label42, const std::string& name, Layout layout)
{
    ImageBuilder disk;
    disk.name(name).media(0x00);
    // Formatting comes before the writes, which then fill sectors already there; in the other
    // layout writeRun creates the ones it needs.
    if (layout == Layout::wholeDisk) {
        disk.formatTracks(0, 79, 5);
    }
    disk.writeRun(labelSector, labelSectorBytes(label42));
    return disk;
}

ImageBuilder masterDisk(const Bytes& prog, const MusFiles& files, Layout layout)
{
    requireCounts(files, 10, 11);
    if (prog.size() > progSize) {
        throw std::length_error("PROG too large");
    }
    ImageBuilder disk = labelledDisk(masterLabelText, "KESTREL MASTER", layout);
    Bytes paddedProg = prog;
    paddedProg.resize(progSize, 0);
    disk.writeRun(progStart, paddedProg);
    disk.writeRun(masterPStart, regionBytes(files.pForm, masterPRoom));
    disk.writeRun(masterFStart, regionBytes(files.fForm, masterFLength));
    return disk;
}

ImageBuilder dataDisk(const MusFiles& files, const std::string& label42, Layout layout)
{
    requireCounts(files, 11, 11);
    ImageBuilder disk = labelledDisk(label42, "KESTREL DATA", layout);
    disk.writeRun(dataPStart, regionBytes(files.pForm, dataPLength));
    disk.writeRun(dataFStart, regionBytes(files.fForm, dataFLength));
    return disk;
}

// The seed comes from the line's length alone: a MUS name gives 22 characters and seed 154, so
// those files share a pattern and differ in first line and size.
Bytes sampleFile(const std::string& name, std::size_t size)
{
    const std::string line = "KESTREL sample " + name + "\n";
    Bytes out = pattern(size, static_cast<unsigned>(line.size() * 7));
    for (std::size_t i = 0; i < line.size() && i < size; ++i) {
        out[i] = static_cast<std::uint8_t>(line[i]);
    }
    return out;
}

namespace {

std::vector<Bytes> numberedFiles(int first, int count, char form, std::size_t baseSize)
{
    std::vector<Bytes> files;
    for (int number = first; number < first + count; ++number) {
        char name[16];
        // MUS12P gets 600 + 37 * 5 = 785 bytes; the sizes come round again after seven numbers.
        std::snprintf(name, sizeof name, "MUS%02d%c", number, form);
        // Sizes differ from file to file so that a mixed-up entry shows.
        files.push_back(sampleFile(name, baseSize + 37 * static_cast<std::size_t>(number % 7)));
    }
    return files;
}

}  // namespace

MusFiles sampleMasterFiles()
{
    return MusFiles{numberedFiles(12, 10, 'P', 600), numberedFiles(12, 11, 'F', 1100)};
}

MusFiles sampleDataFiles()
{
    return MusFiles{numberedFiles(1, 11, 'P', 400), numberedFiles(1, 11, 'F', 600)};
}

Bytes sampleProg()
{
    return sampleFile("PROG", progSize);
}

}  // namespace d88test
