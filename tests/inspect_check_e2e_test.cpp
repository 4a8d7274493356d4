// The built kestrel-inspect checking a dump: the flag bytes of the sectors
// each read of a plan asks for, the files that take bytes from flagged
// sectors, the verdict of each image, write protection and --check's exit
// status. The files a sector touches are worked out here from the
// directory the test wrote, apart from the tool's own reckoning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/d88_image_builder.h"
#include "testkit/kestrel_disks.h"
#include "tests/expected_output.h"
#include "tests/process_runner.h"
#include "tests/report_lines.h"

using namespace d88test;

namespace {

std::vector<std::string> linesContaining(const std::vector<std::string>& lines, const std::string& part)
{
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.find(part) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

// The line that says which disk of the set the image is.
std::vector<std::string> diskLines(const std::vector<std::string>& lines)
{
    std::vector<std::string> found;
    for (const std::string& line : linesStarting(lines, "disk ")) {
        if (line.rfind("disk size ", 0) != 0) {
            found.push_back(line);
        }
    }
    return found;
}

std::string name(const SectorAddress& at)
{
    return "track " + std::to_string(at.track) + " C" + std::to_string(at.c) + " H" + std::to_string(at.h) + " R"
        + std::to_string(at.r) + " N" + std::to_string(at.n);
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string commaList(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& n : names) {
        list += (list.empty() ? "" : ", ") + n;
    }
    return list;
}

// The files of a region whose bytes overlap `count` bytes from `begin` in
// the region, by the directory at the region's start: entry k is the
// offset and the size of file k, both 16-bit little-endian.
std::vector<std::string> filesOver(const Bytes& region, int entries, int first, char form, int begin, int count)
{
    std::vector<std::string> names;
    for (int k = 0; k < entries; ++k) {
        const std::size_t at = 4 * static_cast<std::size_t>(k);
        const int offset = region[at] | region[at + 1] << 8;
        const int size = region[at + 2] | region[at + 3] << 8;
        // An empty file takes no bytes, wherever it points.
        if (size > 0 && offset < begin + count && begin < offset + size) {
            names.push_back(musName(first + k, form));
        }
    }
    return names;
}

// What a flag does to a record, and the report's words for it.
struct Flag {
    const char* words;
    void (*set)(SectorRecord&);
    // How many of the sector's 1024 bytes a read gets from it (fewer stop
    // the read there).
    int bytesHeld;
};

const std::vector<Flag> flags = {
    {"single density", [](SectorRecord& s) { s.density = 0x40; }, 1024},
    {"deleted-data mark", [](SectorRecord& s) { s.deleted = 0x10; }, 1024},
    {"deleted data", [](SectorRecord& s) { s.status = 0x10; }, 1024},
    {"ID CRC error", [](SectorRecord& s) { s.status = 0xA0; }, 1024},
    {"data CRC error", [](SectorRecord& s) { s.status = 0xB0; }, 1024},
    {"no address mark", [](SectorRecord& s) { s.status = 0xE0; }, 1024},
    {"no data mark", [](SectorRecord& s) { s.status = 0xF0; }, 1024},
    {"status 0x01", [](SectorRecord& s) { s.status = 0x01; }, 1024},
    {"density byte 0x01", [](SectorRecord& s) { s.density = 0x01; }, 1024},
    {"data size 1000, not 1024", [](SectorRecord& s) { s.data.resize(1000); }, 1000},
    {"data size 1030, not 1024", [](SectorRecord& s) { s.data.resize(1030, 0x77); }, 1024},
    {"no data mark, deleted-data mark, single density",
     [](SectorRecord& s) {
         s.status = 0xF0;
         s.deleted = 0x10;
         s.density = 0x40;
     },
     1024},
};

// One read of a plan and a sector in it.
struct ReadKind {
    const char* what;
    bool master;
    SectorAddress start;
    int index;  // of the sector in the read
    int length;
};

const std::vector<ReadKind> readKinds = {
    {"label sector", true, labelSector, 0, 1024},
    {"PROG", true, progStart, 16, 18432},
    {"P region", true, masterPStart, 2, 16384},
    // Past the seven sectors it shares with the P region.
    {"F region", true, masterFStart, 11, 16384},
    {"P region", false, dataPStart, 5, 7168},
    {"F region", false, dataFStart, 3, 10240},
};

}  // namespace

TEST(InspectCheckEndToEnd, FlaggedSectorInEachKindOfRead)
{
    const MusFiles masterMus = sampleMasterFiles();
    const MusFiles dataMus = sampleDataFiles();
    const Bytes masterP = musRegion(masterMus.pForm);
    const Bytes masterF = musRegion(masterMus.fForm);
    const Bytes dataP = musRegion(dataMus.pForm);
    const Bytes dataF = musRegion(dataMus.fForm);

    for (const ReadKind& read : readKinds) {
        for (const Flag& flag : flags) {
            const SectorAddress at = sectorRun(read.start, read.index + 1).back();
            SCOPED_TRACE(std::string(read.what) + (read.master ? " of the master, " : " of the data disk, ")
                         + name(at) + ": " + flag.words);
            ImageBuilder disk = read.master ? masterDisk(sampleProg(), masterMus) : dataDisk(dataMus);
            flag.set(*disk.findSector(at));

            // The bytes of the sector in the read, and the files over them.
            const int begin = 1024 * read.index;
            std::vector<std::string> touched;
            const std::string what = read.what;
            if (what == "PROG") {
                touched = {"PROG"};
            } else if (what == "P region") {
                touched = read.master ? filesOver(masterP, 10, 12, 'P', begin, flag.bytesHeld)
                                      : filesOver(dataP, 11, 1, 'P', begin, flag.bytesHeld);
            } else if (what == "F region") {
                touched = read.master ? filesOver(masterF, 11, 12, 'F', begin, flag.bytesHeld)
                                      : filesOver(dataF, 11, 1, 'F', begin, flag.bytesHeld);
            }
            if (what != "label sector") {
                ASSERT_FALSE(touched.empty()) << "the sector should hold bytes of a file";
            }

            const ProcessResult result = inspect(d88Of({disk}));
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
            const std::vector<std::string> lines = imageLines(result.out, 0);
            const std::string sector = name(at) + ", " + flag.words;
            EXPECT_EQ(linesContaining(lines, "flagged sector "),
                      std::vector<std::string>{"read " + what + ": flagged sector " + sector});
            std::vector<std::string> fileLines;
            for (const std::string& file : touched) {
                fileLines.push_back("file " + file + ": bytes from " + sector);
            }
            EXPECT_EQ(linesContaining(lines, ": bytes from "), fileLines);
            const std::string verdict =
                "check: 1 flagged sector, touching " + (touched.empty() ? "no file" : commaList(touched));
            EXPECT_EQ(linesContaining(lines, "check: "), std::vector<std::string>{verdict});
            // The disk is still recognised, even from a short label sector.
            EXPECT_EQ(diskLines(lines),
                      std::vector<std::string>{read.master ? "disk master" : "disk data"});
        }
    }
}

// The master's F region starts at the tenth sector of its P region: a
// flagged sector there is in both reads, and counted once.
TEST(InspectCheckEndToEnd, SectorInTwoReadsCountsOnce)
{
    const MusFiles mus = sampleMasterFiles();
    const SectorAddress shared = sectorRun(masterPStart, 10).back();
    ASSERT_EQ(name(shared), name(masterFStart));
    ImageBuilder disk = masterDisk(sampleProg(), mus);
    disk.findSector(shared)->status = 0xB0;

    const ProcessResult result = inspect(d88Of({disk}));
    const std::vector<std::string> lines = imageLines(result.out, 0);
    const std::string sector = name(shared) + ", data CRC error";
    EXPECT_EQ(linesContaining(lines, "flagged sector "),
              (std::vector<std::string>{"read P region: flagged sector " + sector,
                                        "read F region: flagged sector " + sector}));
    const std::vector<std::string> touched = joined(filesOver(musRegion(mus.pForm), 10, 12, 'P', 9 * 1024, 1024),
                                                    filesOver(musRegion(mus.fForm), 11, 12, 'F', 0, 1024));
    ASSERT_FALSE(touched.empty());
    EXPECT_EQ(linesContaining(lines, "check: "),
              std::vector<std::string>{"check: 1 flagged sector, touching " + commaList(touched)});
}

// A file whose directory entry reaches past its region takes bytes from
// what earlier reads left in the work buffer, here the F region read of the
// master disk before: kestrel-extract writes that flagged sector's bytes.
TEST(InspectCheckEndToEnd, FileReachingPastItsRegionTakesBytesOfAnEarlierImage)
{
    const MusFiles mus = sampleDataFiles();
    const SectorAddress flaggedF = sectorRun(masterFStart, 9).back();  // F region bytes 8192 ... 9215
    ImageBuilder master = masterDisk(sampleProg(), sampleMasterFiles());
    SectorRecord& record = *master.findSector(flaggedF);
    record.status = 0xB0;
    const Bytes flaggedBytes(record.data.begin() + 100, record.data.begin() + 150);

    Bytes region = musRegion(mus.pForm);
    setEntry(region, 0, 8192 + 100, 50);
    ImageBuilder data = dataDisk(mus);
    data.writeRun(dataPStart, region);
    const Bytes d88 = d88Of({master, data});

    const ProcessResult result = inspect(d88);
    const std::vector<std::string> lines = imageLines(result.out, 1);
    EXPECT_EQ(linesContaining(lines, ": bytes from "),
              std::vector<std::string>{"file MUS01P: bytes from image 0 " + name(flaggedF) + ", data CRC error"});
    EXPECT_EQ(linesContaining(lines, "check: "), std::vector<std::string>{"check: 1 flagged sector, touching MUS01P"});

    const D88File file(d88);
    ScratchDir work;
    ASSERT_EQ(runProcess(KESTREL_EXTRACT_PATH, {file.path()}, work.path()).status, 0);
    EXPECT_EQ(readFileBytes((work.path() / "MUS01P").string()), flaggedBytes);
}

// An empty file takes no bytes, even when its entry points into a flagged
// sector.
TEST(InspectCheckEndToEnd, EmptyFileTakesNoBytesOfAFlaggedSector)
{
    const MusFiles mus = sampleMasterFiles();
    Bytes region = musRegion(mus.pForm);
    const int emptyAt = 2 * 1024 + 100;  // inside the region's third sector
    setEntry(region, 3, emptyAt, 0);
    ImageBuilder disk = masterDisk(sampleProg(), mus);
    disk.writeRun(masterPStart, region);
    const SectorAddress flagged = sectorRun(masterPStart, 3).back();
    disk.findSector(flagged)->status = 0xB0;

    const ProcessResult result = inspect(d88Of({disk}));
    const std::vector<std::string> lines = imageLines(result.out, 0);
    const std::vector<std::string> touched = filesOver(region, 10, 12, 'P', 2 * 1024, 1024);
    ASSERT_FALSE(touched.empty());
    EXPECT_EQ(linesContaining(lines, "file MUS15P: offset"),
              std::vector<std::string>{"file MUS15P: offset " + std::to_string(emptyAt) + ", size 0, in the P region"});
    EXPECT_EQ(linesContaining(lines, "check: "),
              std::vector<std::string>{"check: 1 flagged sector, touching " + commaList(touched)});
}

TEST(InspectCheckEndToEnd, CleanSetIsReportedClean)
{
    const Bytes d88 = d88Of({masterDisk(sampleProg(), sampleMasterFiles()), dataDisk(sampleDataFiles())});
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--check"}}) {
        SCOPED_TRACE(options.empty() ? "without --check" : "with --check");
        const ProcessResult result = inspect(d88, options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        for (int image = 0; image < 2; ++image) {
            const std::vector<std::string> lines = imageLines(result.out, image);
            EXPECT_EQ(linesContaining(lines, "check: "),
                      std::vector<std::string>{"check: clean, no flagged sector in what the plan reads"});
            EXPECT_EQ(linesContaining(lines, "write protection "),
                      std::vector<std::string>{"write protection 0x00 (none)"});
        }
        EXPECT_EQ(result.out.find(": flagged sector"), std::string::npos);
        EXPECT_EQ(result.out.find("bytes from"), std::string::npos);
    }
}

TEST(InspectCheckEndToEnd, CheckOptionSortsCleanFromFlaggedDumps)
{
    const ImageBuilder clean = dataDisk(sampleDataFiles());
    ImageBuilder flagged = clean;
    flagged.findSector(dataFStart)->deleted = 0x10;
    // Flags outside what a plan reads do not count.
    ImageBuilder flaggedElsewhere = clean;
    flaggedElsewhere.findSector(SectorAddress{40, 20, 0, 1, 3})->status = 0xB0;
    const ImageBuilder other = labelledDisk("another disk", "OTHER");
    ImageBuilder otherFlagged = other;
    otherFlagged.findSector(labelSector)->status = 0xA0;
    const ImageBuilder master = masterDisk(sampleProg(), sampleMasterFiles());

    struct Case {
        const char* what;
        std::vector<ImageBuilder> disks;
        int statusWithCheck;
    };
    const std::vector<Case> cases = {
        {"clean", {clean, other}, 0},
        {"flagged sector outside the plans", {flaggedElsewhere}, 0},
        {"flagged sector in the second image", {master, flagged}, 2},
        {"flagged sector in a data disk only announced", {clean, flagged}, 2},
        // kestrel-extract reads the label sector of every image.
        {"flagged label sector of a disk not of the set", {otherFlagged}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const D88File file(d88Of(c.disks));
        ScratchDir work;
        const ProcessResult checked = runProcess(KESTREL_INSPECT_PATH, {"--check", file.path()}, work.path());
        EXPECT_EQ(checked.status, c.statusWithCheck);
        EXPECT_EQ(checked.err, "");
        const ProcessResult plain = runProcess(KESTREL_INSPECT_PATH, {file.path()}, work.path());
        EXPECT_EQ(plain.status, 0);
        // --check changes the status only.
        EXPECT_EQ(checked.out, plain.out);
    }

    // Errors stay status 1, whatever the option.
    ScratchDir work;
    const ProcessResult missing = runProcess(KESTREL_INSPECT_PATH, {"--check", "missing.d88"}, work.path());
    EXPECT_EQ(missing.status, 1);
    const D88File flaggedFile(d88Of({flagged}));
    const ProcessResult oneMissing =
        runProcess(KESTREL_INSPECT_PATH, {"--check", flaggedFile.path(), "missing.d88"}, work.path());
    EXPECT_EQ(oneMissing.status, 1);
    if (std::filesystem::exists("/dev/full")) {
        const D88File file(d88Of({flagged}));
        const ProcessResult unwritten = runProcess(
            "/bin/sh", {"-c", "exec \"$0\" --check \"$1\" >/dev/full", KESTREL_INSPECT_PATH, file.path()},
            work.path());
        EXPECT_EQ(unwritten.status, 1);
    }
}

TEST(InspectCheckEndToEnd, WriteProtection)
{
    const std::vector<std::pair<std::uint8_t, std::string>> values = {
        {0x00, "write protection 0x00 (none)"},
        {0x10, "write protection 0x10 (protected)"},
        {0x01, "write protection 0x01 (unknown)"},
    };
    // What a D88 writer would not have written is a finding too.
    const std::string unknownFinding = "write protection 0x01 is neither 0x00 (none) nor 0x10 (protected)";
    std::vector<ImageBuilder> disks;
    for (const auto& value : values) {
        disks.push_back(ImageBuilder().writeProtection(value.first));
    }
    const ProcessResult result = inspect(d88Of(disks));
    EXPECT_EQ(result.status, 0);
    for (std::size_t image = 0; image < values.size(); ++image) {
        std::vector<std::string> expected{values[image].second};
        if (values[image].first == 0x01) {
            expected.push_back(unknownFinding);
        }
        EXPECT_EQ(linesContaining(imageLines(result.out, static_cast<int>(image)), "write protection "), expected);
    }
}

TEST(InspectCheckEndToEnd, SectorsOptionShowsTheFlagsOfEachRecord)
{
    ImageBuilder disk;
    disk.addSector(0, 0, 0, 1, 1, Bytes(256, 0)).status = 0xB0;
    disk.addSector(0, 0, 0, 2, 1, Bytes(256, 0));
    SectorRecord& odd = disk.addSector(0, 0, 0, 3, 2, Bytes(500, 0));
    odd.density = 0x40;
    odd.deleted = 0x10;
    disk.addSector(1, 0, 1, 1, 30, Bytes(10, 0));

    const ProcessResult result = inspect(d88Of({disk}), {"--sectors"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(linesContaining(imageLines(result.out, 0), " sectors: "),
              (std::vector<std::string>{
                  "track 0 sectors: C0 H0 R1 N1 (data CRC error), C0 H0 R2 N1, "
                  "C0 H0 R3 N2 (deleted-data mark, single density, data size 500, not 512)",
                  "track 1 sectors: C0 H1 R1 N30 (data size 10, N30 names no sector size)",
              }));
}

// Disks written by other tools: 16 sectors of 256 bytes a track.
TEST(InspectCheckEndToEnd, ForeignDiskSaysWhyItsLabelSectorIsMissing)
{
    ImageBuilder foreign;
    foreign.formatTracks(0, 3, 16, 1);
    const ProcessResult result = inspect(d88Of({foreign, ImageBuilder()}));
    EXPECT_EQ(result.status, 0);
    const std::vector<std::string> lines = imageLines(result.out, 0);
    EXPECT_EQ(linesContaining(lines, "read label sector"),
              std::vector<std::string>{"read label sector: 0 of 1024 bytes; first missing sector: track 2 C1 H0 R1 N3; "
                                       "track 2 holds C1 H0 R1 with N1 (256-byte sectors)"});
    EXPECT_EQ(diskLines(lines), std::vector<std::string>{"disk none, label 43 zero bytes"});
    // A bare image has no track 2 at all.
    EXPECT_EQ(linesContaining(imageLines(result.out, 1), "read label sector"),
              std::vector<std::string>{"read label sector: 0 of 1024 bytes; first missing sector: track 2 C1 H0 R1 N3"});
}
