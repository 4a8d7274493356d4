// The built kestrel-inspect run on built D88 files: what it reports for each
// image, and that what it says kestrel-extract would do is what the built
// kestrel-extract does.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/crafted_files.h"
#include "testkit/d88_image_builder.h"
#include "testkit/kestrel_disks.h"
#include "tests/expected_output.h"
#include "tests/process_runner.h"
#include "tests/report_lines.h"

using namespace d88test;

namespace {

namespace fs = std::filesystem;

testing::AssertionResult hasLine(const std::vector<std::string>& lines, const std::string& wanted)
{
    for (const std::string& line : lines) {
        if (line == wanted) {
            return testing::AssertionSuccess();
        }
    }
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "no line \"" << wanted << "\" among:";
    for (const std::string& line : lines) {
        failure << "\n  " << line;
    }
    return failure;
}

// The report without its checksum lines, which ChecksumsMatchZlibAndHashlib
// holds to values worked out apart from the tool.
std::string withoutChecksumLines(const std::string& out)
{
    std::string kept;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        end = end == std::string::npos ? out.size() : end + 1;
        const std::string line = out.substr(start, end - start);
        if (line.find(": crc32 ") == std::string::npos) {
            kept += line;
        }
        start = end;
    }
    return kept;
}

// The chain's image, then images - 1 images of no records of their own: the
// tracks of all of them start one record apart in the chain, in order.
Bytes tracksOneRecordApart(ImageBuilder& chain, int images)
{
    const auto startOf = [](int walk) { return ImageBuilder::headerSize + 16 * walk; };
    for (int track = 0; track < ImageBuilder::trackCount; ++track) {
        chain.trackOffset(track, startOf(track));
    }
    std::vector<Bytes> parts{chain.build()};
    std::int32_t imageStart = static_cast<std::int32_t>(parts[0].size());
    for (int image = 1; image < images; ++image) {
        ImageBuilder bare;
        for (int track = 0; track < ImageBuilder::trackCount; ++track) {
            bare.trackOffset(track, startOf(image * ImageBuilder::trackCount + track) - imageStart);
        }
        parts.push_back(bare.build());
        imageStart += ImageBuilder::headerSize;
    }
    return joinImages(parts);
}

// One chain of records, 164 tracks of each of 16 images starting one record
// apart in it, each walk ending `gap` records further on than the one
// before (its record's sector count says so): every walk goes on past the
// ends of all the walks listed before it.
Bytes outlastingWalksFile(int gap)
{
    constexpr int images = 16;
    constexpr int walks = images * ImageBuilder::trackCount;
    constexpr int firstEnd = 40;
    const int records = firstEnd + gap * walks + 20;
    std::vector<std::uint16_t> counts(static_cast<std::size_t>(records), 0xFFFF);
    for (int walk = 0; walk < walks; ++walk) {
        const int end = firstEnd + gap * walk;
        counts[static_cast<std::size_t>(end)] = static_cast<std::uint16_t>(end + 1 - walk);
    }
    ImageBuilder chain;
    for (int i = 0; i < records; ++i) {
        SectorRecord record;
        record.r = static_cast<std::uint8_t>(i);
        record.n = 0;
        record.sectorCount = counts[static_cast<std::size_t>(i)];
        chain.addSector(0, record);
    }
    return tracksOneRecordApart(chain, images);
}

// One chain of records with the longest flag words, and 64 images whose
// tracks start one record apart in it: nearly every walk enters the first
// track's listing between two of the records a listing is found by.
Bytes staggeredWalksFile()
{
    constexpr int images = 64;
    constexpr int walks = images * ImageBuilder::trackCount;
    ImageBuilder chain;
    for (int i = 0; i < walks + 16; ++i) {
        SectorRecord record;
        record.c = 0xFF;
        record.h = 0xFF;
        record.r = 0xFF;
        record.n = 0xFF;
        record.density = 0x01;
        record.deleted = 0x01;
        record.status = 0xE0;
        record.sectorCount = 0xFFFF;
        chain.addSector(0, record);
    }
    return tracksOneRecordApart(chain, images);
}

}  // namespace

// ---------------------------------------------------------------------------
// Reports

// The whole report, written out: the sample set's files lie where the test
// kit lays them (a directory of 4 bytes a file, then the files in order).
TEST(InspectEndToEnd, DescribesTheSampleSetLineByLine)
{
    const D88File file(d88Of({masterDisk(sampleProg(), sampleMasterFiles()), dataDisk(sampleDataFiles())}));
    const std::string expected = "file: " + file.path() + "\n"
        "size: 833376 bytes\n"
        "images: 2\n"
        "\n"
        "image 0: offset 0 (0x00000000)\n"
        "image 0: name \"KESTREL MASTER\"\n"
        "image 0: media type 0x00 (2D)\n"
        "image 0: write protection 0x00 (none)\n"
        "image 0: disk size 416688 (0x00065BB0)\n"
        "image 0: tracks present 80 (track table of 164 entries)\n"
        "image 0: read label sector: 1024 of 1024 bytes\n"
        "image 0: disk master\n"
        "image 0: read PROG: 18432 of 18432 bytes\n"
        "image 0: read P region: 16384 of 16384 bytes\n"
        "image 0: read F region: 16384 of 16384 bytes\n"
        "image 0: file PROG: offset 0, size 18432, in the PROG read\n"
        "image 0: file MUS12P: offset 40, size 785, in the P region\n"
        "image 0: file MUS13P: offset 825, size 822, in the P region\n"
        "image 0: file MUS14P: offset 1647, size 600, in the P region\n"
        "image 0: file MUS15P: offset 2247, size 637, in the P region\n"
        "image 0: file MUS16P: offset 2884, size 674, in the P region\n"
        "image 0: file MUS17P: offset 3558, size 711, in the P region\n"
        "image 0: file MUS18P: offset 4269, size 748, in the P region\n"
        "image 0: file MUS19P: offset 5017, size 785, in the P region\n"
        "image 0: file MUS20P: offset 5802, size 822, in the P region\n"
        "image 0: file MUS21P: offset 6624, size 600, in the P region\n"
        "image 0: file MUS12F: offset 44, size 1285, in the F region\n"
        "image 0: file MUS13F: offset 1329, size 1322, in the F region\n"
        "image 0: file MUS14F: offset 2651, size 1100, in the F region\n"
        "image 0: file MUS15F: offset 3751, size 1137, in the F region\n"
        "image 0: file MUS16F: offset 4888, size 1174, in the F region\n"
        "image 0: file MUS17F: offset 6062, size 1211, in the F region\n"
        "image 0: file MUS18F: offset 7273, size 1248, in the F region\n"
        "image 0: file MUS19F: offset 8521, size 1285, in the F region\n"
        "image 0: file MUS20F: offset 9806, size 1322, in the F region\n"
        "image 0: file MUS21F: offset 11128, size 1100, in the F region\n"
        "image 0: file MUS22F: offset 12228, size 1137, in the F region\n"
        "image 0: kestrel-extract would extract it\n"
        "image 0: check: clean, no flagged sector in what the plan reads\n"
        "\n"
        "image 1: offset 416688 (0x00065BB0)\n"
        "image 1: name \"KESTREL DATA\"\n"
        "image 1: media type 0x00 (2D)\n"
        "image 1: write protection 0x00 (none)\n"
        "image 1: disk size 416688 (0x00065BB0)\n"
        "image 1: tracks present 80 (track table of 164 entries)\n"
        "image 1: read label sector: 1024 of 1024 bytes\n"
        "image 1: disk data\n"
        "image 1: read P region: 7168 of 7168 bytes\n"
        "image 1: read F region: 10240 of 10240 bytes\n"
        "image 1: file MUS01P: offset 44, size 437, in the P region\n"
        "image 1: file MUS02P: offset 481, size 474, in the P region\n"
        "image 1: file MUS03P: offset 955, size 511, in the P region\n"
        "image 1: file MUS04P: offset 1466, size 548, in the P region\n"
        "image 1: file MUS05P: offset 2014, size 585, in the P region\n"
        "image 1: file MUS06P: offset 2599, size 622, in the P region\n"
        "image 1: file MUS07P: offset 3221, size 400, in the P region\n"
        "image 1: file MUS08P: offset 3621, size 437, in the P region\n"
        "image 1: file MUS09P: offset 4058, size 474, in the P region\n"
        "image 1: file MUS10P: offset 4532, size 511, in the P region\n"
        "image 1: file MUS11P: offset 5043, size 548, in the P region\n"
        "image 1: file MUS01F: offset 44, size 637, in the F region\n"
        "image 1: file MUS02F: offset 681, size 674, in the F region\n"
        "image 1: file MUS03F: offset 1355, size 711, in the F region\n"
        "image 1: file MUS04F: offset 2066, size 748, in the F region\n"
        "image 1: file MUS05F: offset 2814, size 785, in the F region\n"
        "image 1: file MUS06F: offset 3599, size 822, in the F region\n"
        "image 1: file MUS07F: offset 4421, size 600, in the F region\n"
        "image 1: file MUS08F: offset 5021, size 637, in the F region\n"
        "image 1: file MUS09F: offset 5658, size 674, in the F region\n"
        "image 1: file MUS10F: offset 6332, size 711, in the F region\n"
        "image 1: file MUS11F: offset 7043, size 748, in the F region\n"
        "image 1: kestrel-extract would extract it\n"
        "image 1: check: clean, no flagged sector in what the plan reads\n";

    ScratchDir work;
    const ProcessResult result = runProcess(KESTREL_INSPECT_PATH, {file.path()}, work.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(withoutChecksumLines(result.out), expected);
}

TEST(InspectEndToEnd, UnknownDiskShowsItsHeaderAndLabelAsText)
{
    // A quote, a backslash, a Shift_JIS byte and a control byte in the
    // label, and the zero byte that ends all 43.
    const std::string label = "'KESTREL' by MERON. Pel.D.W VER 2.0 \"\\\xB6\x01Z!";
    ASSERT_EQ(label.size(), 42u);
    const ImageBuilder unknown = labelledDisk(label, "DISK \xB6\"", Layout::usedSectorsOnly);
    // Bare headers with each media byte; their label reads find nothing.
    const std::vector<std::pair<std::uint8_t, std::string>> media = {
        {0x00, "2D"}, {0x10, "2DD"}, {0x20, "2HD"}, {0x30, "1D"}, {0x40, "1DD"}, {0x08, "unknown"}, {0xFF, "unknown"},
    };
    std::vector<ImageBuilder> disks{unknown};
    for (const auto& [type, name] : media) {
        disks.push_back(ImageBuilder().media(type));
    }

    const ProcessResult result = inspect(d88Of(disks));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> lines = imageLines(result.out, 0);
    EXPECT_TRUE(hasLine(lines, "name \"DISK \\xB6\\x22\""));
    EXPECT_TRUE(hasLine(lines, "read label sector: 1024 of 1024 bytes"));
    EXPECT_TRUE(hasLine(lines, "disk none, label \"'KESTREL' by MERON. Pel.D.W VER 2.0 \\x22\\x5C\\xB6\\x01Z!\\x00\""));
    EXPECT_TRUE(hasLine(lines, "kestrel-extract would pass over it"));
    EXPECT_TRUE(linesStarting(lines, "read P").empty());
    EXPECT_TRUE(linesStarting(lines, "file ").empty());

    for (std::size_t k = 0; k < media.size(); ++k) {
        SCOPED_TRACE(media[k].second);
        char line[64];
        std::snprintf(line, sizeof line, "media type 0x%02X (%s)", media[k].first, media[k].second.c_str());
        const std::vector<std::string> bare = imageLines(result.out, static_cast<int>(k + 1));
        EXPECT_TRUE(hasLine(bare, line));
        EXPECT_TRUE(hasLine(bare, "tracks present 0 (track table of 164 entries)"));
        EXPECT_TRUE(hasLine(bare, "read label sector: 0 of 1024 bytes; first missing sector: track 2 C1 H0 R1 N3"));
    }
}

TEST(InspectEndToEnd, DamagedDiskShowsWhereEachReadStops)
{
    const MusFiles mus = sampleDataFiles();
    const ImageBuilder data = dataDisk(mus);
    // The third sector of the P region.
    const SectorAddress pThird{62, 31, 0, 3, 3};
    ImageBuilder missingSector = data;
    missingSector.removeSector(pThird);
    ImageBuilder shortSector = data;
    shortSector.findSector(pThird)->data.resize(100);
    ImageBuilder emptySector = data;
    emptySector.findSector(pThird)->data.clear();

    struct Case {
        const char* what;
        ImageBuilder disk;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"missing sector in the P region",
         missingSector,
         {"read P region: 2048 of 7168 bytes; first missing sector: track 62 C31 H0 R3 N3",
          "read F region: 10240 of 10240 bytes", "kestrel-extract would extract it"}},
        {"short sector in the P region",
         shortSector,
         {"read P region: 2048 of 7168 bytes; first short sector: track 62 C31 H0 R3 N3 (100 of 1024 bytes)",
          "kestrel-extract would extract it"}},
        // It yields nothing, as a missing sector does, but it is there.
        {"sector with no data in the P region",
         emptySector,
         {"read P region: 2048 of 7168 bytes; first short sector: track 62 C31 H0 R3 N3 (0 of 1024 bytes)"}},
        // The F region runs from track 63 R3 over onto track 64, the next cylinder.
        {"missing sector after a step to the next cylinder",
         withoutSectors(data, {{64, 32, 0, 1, 3}}),
         {"read F region: 3072 of 10240 bytes; first missing sector: track 64 C32 H0 R1 N3",
          "kestrel-extract would extract it"}},
        {"missing track under both regions",
         ImageBuilder(data).trackOffset(63, 0),
         {"tracks present 79 (track table of 164 entries)",
          "read P region: 5120 of 7168 bytes; first missing sector: track 63 C31 H1 R1 N3",
          "read F region: 0 of 10240 bytes; first missing sector: track 63 C31 H1 R3 N3",
          "files of the F region: not written, its read yields no bytes",
          "kestrel-extract would stop the run here with status 1: the F region read yields no bytes"}},
        {"missing label sector",
         withoutSectors(data, {labelSector}),
         {"read label sector: 0 of 1024 bytes; first missing sector: track 2 C1 H0 R1 N3",
          "disk none, label 43 zero bytes", "kestrel-extract would pass over it"}},
        {"missing PROG sector on a master disk",
         withoutSectors(masterDisk(sampleProg(), sampleMasterFiles()), {{2, 1, 0, 2, 3}}),
         {"read PROG: 0 of 18432 bytes; first missing sector: track 2 C1 H0 R2 N3",
          "file PROG: not written, its read yields no bytes", "kestrel-extract would extract it"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult result = inspect(d88Of({c.disk}));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        const std::vector<std::string> lines = imageLines(result.out, 0);
        for (const std::string& line : c.lines) {
            EXPECT_TRUE(hasLine(lines, line));
        }
    }
}

TEST(InspectEndToEnd, MarksFilesThatReachPastTheirRegion)
{
    const MusFiles mus = sampleDataFiles();
    // MUS01P ends exactly at the end of the 7168-byte P region, MUS11P one
    // byte past it.
    Bytes region = musRegion(mus.pForm);
    setEntry(region, 0, 7068, 100);
    setEntry(region, 10, 7069, 100);
    ImageBuilder disk = dataDisk(mus);
    disk.writeRun(dataPStart, region);

    const ProcessResult result = inspect(d88Of({disk}));
    EXPECT_EQ(result.status, 0);
    const std::vector<std::string> lines = imageLines(result.out, 0);
    EXPECT_TRUE(hasLine(lines, "file MUS01P: offset 7068, size 100, in the P region"));
    EXPECT_TRUE(hasLine(lines, "file MUS11P: offset 7069, size 100, reaches past the P region"));
    EXPECT_EQ(linesStarting(lines, "file ").size(), 2 * 22u);  // each file's line and its checksums
    EXPECT_TRUE(hasLine(lines, "kestrel-extract would extract it"));
}

// What kestrel-inspect says kestrel-extract would do with each image, and
// what kestrel-extract then does with the same file.
TEST(InspectEndToEnd, ForetellsTheExtractorsRun)
{
    const MusFiles dataMus = sampleDataFiles();
    const ImageBuilder master = masterDisk(sampleProg(), sampleMasterFiles());
    const ImageBuilder data = dataDisk(dataMus);
    const ImageBuilder user = dataDisk(dataMus, userLabelText);
    const ImageBuilder other = labelledDisk("another disk", "OTHER");
    const ImageBuilder noPRegion = ImageBuilder(data).trackOffset(dataPStart.track, 0);
    const ImageBuilder masterWithoutF = withoutSectors(master, {masterFStart});

    const std::string extract = "extract it";
    const std::string announce = "announce it only: a data or user disk was extracted before";
    const std::string passOver = "pass over it";
    const std::string stopAtP = "stop the run here with status 1: the P region read yields no bytes";
    const std::string stopAtF = "stop the run here with status 1: the F region read yields no bytes";
    const auto notVisited = [](int stop) { return "not visit it: the run stops at image " + std::to_string(stop); };

    struct Case {
        const char* what;
        std::vector<ImageBuilder> disks;
        std::vector<std::string> actions;
        int extractStatus;
        int recognised;  // the disks kestrel-extract announces
    };
    const std::vector<Case> cases = {
        {"data, user, master, other", {data, user, master, other}, {extract, announce, extract, passOver}, 0, 3},
        {"a damaged data disk after an extracted one is only announced", {data, noPRegion}, {extract, announce}, 0, 2},
        {"a damaged data disk stops the run", {other, noPRegion, master, data},
         {passOver, stopAtP, notVisited(1), notVisited(1)}, 1, 1},
        {"a damaged master disk stops the run", {masterWithoutF, data}, {stopAtF, notVisited(0)}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes d88 = d88Of(c.disks);
        const ProcessResult report = inspect(d88);
        ASSERT_EQ(report.status, 0);
        for (std::size_t image = 0; image < c.actions.size(); ++image) {
            EXPECT_TRUE(hasLine(imageLines(report.out, static_cast<int>(image)), "kestrel-extract would " + c.actions[image]));
        }

        const D88File file(d88);
        ScratchDir work;
        const ProcessResult run = runProcess(KESTREL_EXTRACT_PATH, {file.path()}, work.path());
        EXPECT_EQ(run.status, c.extractStatus);
        // "を認識しました." in Shift_JIS ends every announcement.
        int announced = 0;
        for (std::size_t at = run.out.find(d88test::recognised); at != std::string::npos;
             at = run.out.find(d88test::recognised, at + 1)) {
            ++announced;
        }
        EXPECT_EQ(announced, c.recognised);
    }
}

// ---------------------------------------------------------------------------
// Tracks and sectors

TEST(InspectEndToEnd, SectorsOptionListsTheIdsOfEachTrackPresent)
{
    ImageBuilder disk;
    disk.addSector(0, 0, 0, 1, 1, Bytes(256, 0));
    disk.addSector(0, 0, 0, 7, 2, Bytes(512, 0));
    disk.addSector(3, 9, 1, 1, 3, Bytes(1024, 0));
    const Bytes d88 = d88Of({disk});

    const std::vector<std::string> trackLines = {
        "track 0 sectors: C0 H0 R1 N1, C0 H0 R7 N2",
        "track 3 sectors: C9 H1 R1 N3",
    };
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--sectors"},
                                                    std::vector<std::string>{}}) {
        SCOPED_TRACE(options.empty() ? "without --sectors" : "with --sectors");
        const ProcessResult result = inspect(d88, options);
        EXPECT_EQ(result.status, 0);
        const std::vector<std::string> lines = imageLines(result.out, 0);
        EXPECT_TRUE(hasLine(lines, "tracks present 2 (track table of 164 entries)"));
        EXPECT_EQ(linesStarting(lines, "track "), options.empty() ? std::vector<std::string>{} : trackLines);
    }

    // The option may follow the file, too.
    const D88File file(d88);
    ScratchDir work;
    const ProcessResult after = runProcess(KESTREL_INSPECT_PATH, {file.path(), "--sectors"}, work.path());
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(linesStarting(imageLines(after.out, 0), "track "), trackLines);
}

// Records that an earlier track listed, of this image or another, are named
// by that listing, whole or in part, in place of being listed again: the
// report follows the file's records, not the tracks that walk them.
TEST(InspectEndToEnd, SectorsOptionNamesRecordsListedBefore)
{
    ImageBuilder disk;
    const auto add = [&](int track, int r, std::uint16_t count) {
        d88test::SectorRecord record;
        record.c = 0;
        record.h = 0;
        record.r = static_cast<std::uint8_t>(r);
        record.n = 1;
        record.data = Bytes(256, 0);
        record.sectorCount = count;
        disk.addSector(track, record);
    };
    // Three runs of records one after another: R1-R3, then R4-R5, whose
    // count lets a walk from them run on into the next, then R6-R8.
    for (int r = 1; r <= 8; ++r) {
        add(r <= 3 ? 0 : r <= 5 ? 1 : 2, r, r <= 3 ? 3 : r <= 5 ? 9 : 4);
    }
    constexpr std::int32_t recordSize = 16 + 256;
    constexpr std::int32_t first = ImageBuilder::headerSize;
    constexpr std::int32_t r4 = first + 3 * recordSize;
    constexpr std::int32_t r6 = first + 5 * recordSize;
    disk.trackOffset(0, r6).trackOffset(1, r4).trackOffset(2, first);
    const Bytes image0 = disk.build();
    // A bare header whose tracks 0 and 2 reach back into image 0.
    ImageBuilder bare;
    const auto size0 = static_cast<std::int32_t>(image0.size());
    bare.trackOffset(0, r6 - size0).trackOffset(2, first - size0);
    const ProcessResult result = inspect(joinImages({image0, bare.build()}), {"--sectors"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(linesStarting(imageLines(result.out, 0), "track "),
              (std::vector<std::string>{
                  "track 0 sectors: C0 H0 R6 N1, C0 H0 R7 N1, C0 H0 R8 N1",
                  "track 1 sectors: C0 H0 R4 N1, C0 H0 R5 N1; then the records of image 0 track 0 from its 1st "
                  "record to its 2nd",
                  "track 2 sectors: C0 H0 R1 N1, C0 H0 R2 N1, C0 H0 R3 N1",
              }));
    EXPECT_EQ(linesStarting(imageLines(result.out, 1), "track "),
              (std::vector<std::string>{
                  "track 0: the records of image 0 track 0 from its 1st record",
                  "track 2: the records of image 0 track 2 from its 1st record",
              }));
}

// The listing, as text and as JSON, follows the file's bytes, whatever its
// track tables point at: at most 32 bytes a byte of input and 1 MiB. The
// crafted files share long chains between thousands of tracks; in the last
// file each walk goes on past the ends of the walks before it, so that
// naming where it meets them the walk that listed the records first lists
// a stretch of every earlier walk in each.
TEST(InspectEndToEnd, SectorsListingFollowsTheBytes)
{
    std::vector<std::pair<std::string, Bytes>> files;
    for (const CraftedFile& crafted : craftedFiles()) {
        files.emplace_back(crafted.name, crafted.make(1));
    }
    files.emplace_back("outlasting walks", outlastingWalksFile(2));
    files.emplace_back("staggered walks", staggeredWalksFile());
    for (const auto& [name, d88] : files) {
        SCOPED_TRACE(name);
        const D88File file(d88);
        ScratchDir work;
        const std::size_t bound = 32 * d88.size() + (std::size_t{1} << 20);
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{"--sectors"}, std::vector<std::string>{"--json", "--sectors"}}) {
            SCOPED_TRACE(options.front());
            std::vector<std::string> arguments = options;
            arguments.push_back(file.path());
            const ProcessResult result = runProcess(KESTREL_INSPECT_PATH, arguments, work.path());
            EXPECT_EQ(result.status, 0);
            EXPECT_LE(result.out.size(), bound);
        }
#ifndef _WIN32
        // Python's parser takes the JSON document.
        const char* const python = "/usr/bin/python3";
        if (fs::exists(python)) {
            const ProcessResult parsed =
                runProcess("/bin/sh",
                           {"-c", "\"$0\" --json --sectors \"$1\" | \"$2\" -c 'import json, sys; json.load(sys.stdin)'",
                            KESTREL_INSPECT_PATH, file.path(), python},
                           work.path());
            EXPECT_EQ(parsed.status, 0) << parsed.err;
        }
#endif
    }
}

// A file whose first track starts at 0x2A0 has room for 160 table entries
// only; the four after them are that track's first sector header. Here
// they read as 0x2A0 (C, H, R, N = A0 02 00 00), the track's own offset,
// and 1 (its sector count).
TEST(InspectEndToEnd, TrackTableEndsWhereTheFirstTrackStarts)
{
    ImageBuilder builder;
    builder.shortTrackTable().addSector(0, 0xA0, 0x02, 0x00, 0x00, pattern(128, 5));
    const Bytes image = builder.build();
    ASSERT_EQ(image[0x20], 0xA0);
    ASSERT_EQ(image[0x21], 0x02);
    ASSERT_EQ(image[0x2A0], 0xA0);

    const ProcessResult result = inspect(image, {"--sectors"});
    EXPECT_EQ(result.status, 0);
    const std::vector<std::string> lines = imageLines(result.out, 0);
    EXPECT_TRUE(hasLine(lines, "tracks present 1 (track table of 160 entries)"));
    EXPECT_EQ(linesStarting(lines, "track "), std::vector<std::string>{"track 0 sectors: C160 H2 R0 N0"});
}

// An entry that points into the header is damaged, not the start of the
// tracks: the table still has its 164 entries.
TEST(InspectEndToEnd, TrackEntryPointingIntoTheHeaderDoesNotShortenTheTable)
{
    const ImageBuilder damaged = ImageBuilder(dataDisk(sampleDataFiles())).trackOffset(0, 0x40);
    const ProcessResult result = inspect(d88Of({damaged}), {"--sectors"});
    EXPECT_EQ(result.status, 0);
    const std::vector<std::string> lines = imageLines(result.out, 0);
    EXPECT_TRUE(hasLine(lines, "tracks present 80 (track table of 164 entries)"));
    EXPECT_EQ(linesStarting(lines, "track 79 ").size(), 1U);
    EXPECT_TRUE(hasLine(lines, "kestrel-extract would extract it"));
}

// ---------------------------------------------------------------------------
// Command line and failures

TEST(InspectEndToEnd, HelpAndVersionGoToStandardOutput)
{
    ScratchDir work;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 std::vector<std::string>{"--sectors", "--help", "a", "b"}}) {
        const ProcessResult result = runProcess(KESTREL_INSPECT_PATH, "kestrel-inspect", args, work.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out.rfind("Usage: kestrel-inspect [--sectors] [--check] [--json] "
                                   "[--encoding=auto|shift_jis|utf-8] [--] D88FILE...\n",
                                   0),
                  0u)
            << result.out;
        EXPECT_NE(result.out.find("--json"), std::string::npos);
        EXPECT_NE(result.out.find("--sectors"), std::string::npos);
        EXPECT_NE(result.out.find("--check"), std::string::npos);
        EXPECT_NE(result.out.find("--version"), std::string::npos);
    }
    const ProcessResult version = runProcess(KESTREL_INSPECT_PATH, {"--version"}, work.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out, std::string("kestrel-inspect ") + KESTREL_VERSION + "\n");
}

TEST(InspectEndToEnd, UsageErrors)
{
    const D88File file(d88Of({labelledDisk("", "BLANK", Layout::usedSectorsOnly)}));
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {{}, "no D88 file given"},
        {{"--sectors"}, "no D88 file given"},
        {{"--sectors=yes", file.path()}, "option --sectors takes no value"},
        {{"--verbose", file.path()}, "unknown option --verbose"},
        {{"-s", file.path()}, "unknown option -s"},
    };
    ScratchDir work;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const ProcessResult result = runProcess(KESTREL_INSPECT_PATH, "./ki", c.args, work.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "kestrel-inspect: " + c.reason
                      + "\nUsage: ./ki [--sectors] [--check] [--json] [--encoding=auto|shift_jis|utf-8] [--] D88FILE...\n");
    }

    // After "--" a name that starts with a dash is a file.
    writeFileBytes((work.path() / "-x.d88").string(), ImageBuilder().build());
    const ProcessResult dashed = runProcess(KESTREL_INSPECT_PATH, {"--", "-x.d88"}, work.path());
    EXPECT_EQ(dashed.status, 0);
    EXPECT_EQ(dashed.out.rfind("file: -x.d88\nsize: 688 bytes\nimages: 1\n", 0), 0u) << dashed.out;
}

// An empty file can be read; it holds no image.
TEST(InspectEndToEnd, EmptyFileHoldsNoImage)
{
    ScratchDir work;
    const D88File emptyFile({});
    const ProcessResult empty = runProcess(KESTREL_INSPECT_PATH, {emptyFile.path()}, work.path());
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "file: " + emptyFile.path() + "\nsize: 0 bytes\nimages: 0\n" + emptyFile.path()
                             + ": not a D88 file: the file is empty\n");
}
