// Writes a sample KESTREL disk set with synthetic contents into a folder:
//   kestrel-sample.d88         the master disk, then the data disk
//   kestrel-sample-master.d88  the master disk alone
//   kestrel-sample-data.d88    the data disk alone
#include <cstdio>
#include <exception>
#include <string>

#include "testkit/kestrel_disks.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s OUTPUT-FOLDER\n", argc > 0 ? argv[0] : "make-sample-set");
        return 1;
    }
    const std::string folder = argv[1];
    try {
        const d88test::Bytes master = d88test::masterDisk(d88test::sampleProg(), d88test::sampleMasterFiles()).build();
        const d88test::Bytes data = d88test::dataDisk(d88test::sampleDataFiles()).build();
        d88test::writeFileBytes(folder + "/kestrel-sample.d88", d88test::joinImages({master, data}));
        d88test::writeFileBytes(folder + "/kestrel-sample-master.d88", master);
        d88test::writeFileBytes(folder + "/kestrel-sample-data.d88", data);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make-sample-set: %s\n", error.what());
        return 1;
    }
    std::printf("wrote %s/kestrel-sample.d88\n", folder.c_str());
    return 0;
}
