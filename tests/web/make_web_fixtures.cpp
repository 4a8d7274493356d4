// Writes the D88 files the page's browser tests choose, into one folder:
//   kestrel-sample.d88, kestrel-sample-master.d88, kestrel-sample-data.d88
//                      the sample set, and each of its disks alone
//   masters64.d88      64 whole master disks (26.7 MB)
//   flagged.d88        a master disk with a data CRC error and a deleted sector
//   seventy.d88        70 data disks, more images than the reader takes
//   truncated.d88      the sample set cut short in the data disk's F region
//   missing-region.d88 a data disk whose F region is gone
//   empty.d88, random.bin, notes.txt   files that are not D88 files
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "testkit/d88_image_builder.h"
#include "testkit/kestrel_disks.h"
#include "testkit/long_track_file.h"

using namespace d88test;

namespace {

Bytes randomBytes(std::size_t count)
{
    Bytes bytes(count);
    unsigned state = 2463534242U;
    for (std::uint8_t& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

void writeAll(const std::string& folder)
{
    const Bytes master = masterDisk(sampleProg(), sampleMasterFiles()).build();
    const Bytes data = dataDisk(sampleDataFiles()).build();
    const Bytes set = joinImages({master, data});
    writeFileBytes(folder + "/kestrel-sample.d88", set);
    writeFileBytes(folder + "/kestrel-sample-master.d88", master);
    writeFileBytes(folder + "/kestrel-sample-data.d88", data);
    writeFileBytes(folder + "/masters64.d88", masterDisksFile(64));

    ImageBuilder flagged = masterDisk(sampleProg(), sampleMasterFiles());
    flagged.findSector({13, 6, 1, 4, 3})->status = 0xB0;
    SectorRecord* deleted = flagged.findSector({14, 7, 0, 5, 3});
    deleted->status = 0x10;
    deleted->deleted = 0x10;
    writeFileBytes(folder + "/flagged.d88", flagged.name("KESTREL MASTER").build());

    const Bytes userDisk = dataDisk(sampleDataFiles(), userLabelText).build();
    writeFileBytes(folder + "/seventy.d88", joinImages(std::vector<Bytes>(70, userDisk)));

    Bytes truncated = set;
    truncated.resize(master.size() + data.size() / 2);
    writeFileBytes(folder + "/truncated.d88", truncated);

    const std::vector<SectorAddress> fRegion = sectorRun(dataFStart, 10);
    writeFileBytes(folder + "/missing-region.d88", withoutSectors(dataDisk(sampleDataFiles()), fRegion).build());

    writeFileBytes(folder + "/empty.d88", {});
    writeFileBytes(folder + "/random.bin", randomBytes(100000));
    const std::string text = "These are my notes about the KESTREL disks.\nNot a disk image.\n";
    writeFileBytes(folder + "/notes.txt", Bytes(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s OUTPUT-FOLDER\n", argc > 0 ? argv[0] : "make-web-fixtures");
        return 1;
    }
    try {
        writeAll(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make-web-fixtures: %s\n", error.what());
        return 1;
    }
    return 0;
}
