// The built kestrel-extract run on built D88 files, each run in a fresh
// folder, checked on what it prints, its exit status and every byte of every
// file it leaves in the folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testkit/d88_image_builder.h"
#include "tests/expected_output.h"
#include "testkit/kestrel_disks.h"
#include "tests/process_runner.h"

using namespace d88test;

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, Bytes>;

const std::vector<std::string> masterPNames = musNames(12, 10, 'P');
const std::vector<std::string> masterFNames = musNames(12, 11, 'F');
const std::vector<std::string> dataPNames = musNames(1, 11, 'P');
const std::vector<std::string> dataFNames = musNames(1, 11, 'F');

// What a run prints for a whole master disk and for the data plan.
std::string masterOutput()
{
    return masterMessage + cutting({"PROG"}) + cutting(masterPNames) + cutting(masterFNames);
}

std::string dataOutput(const std::string& message = dataMessage)
{
    return message + cutting(dataPNames) + cutting(dataFNames);
}

Files named(const std::vector<std::string>& names, const std::vector<Bytes>& contents)
{
    Files files;
    for (std::size_t k = 0; k < names.size(); ++k) {
        files[names[k]] = contents.at(k);
    }
    return files;
}

// `later` replaces what `earlier` holds under the same names.
Files overlaid(Files earlier, const Files& later)
{
    for (const auto& [name, bytes] : later) {
        earlier[name] = bytes;
    }
    return earlier;
}

Files masterMusFiles(const MusFiles& mus)
{
    return overlaid(named(masterPNames, mus.pForm), named(masterFNames, mus.fForm));
}

Files masterFiles(const Bytes& prog, const MusFiles& mus)
{
    Bytes padded = prog;
    padded.resize(progSize, 0);
    return overlaid(masterMusFiles(mus), {{"PROG", padded}});
}

Files dataFiles(const MusFiles& mus)
{
    return overlaid(named(dataPNames, mus.pForm), named(dataFNames, mus.fForm));
}

// Contents unlike the samples, and each file shorter than its sample
// namesake, so that a file kept from an earlier disk, or overwritten only
// in part, shows.
MusFiles otherFiles(int first, int pCount, int fCount)
{
    MusFiles files;
    for (int k = 0; k < pCount; ++k) {
        files.pForm.push_back(sampleFile("other " + musName(first + k, 'P'), 150 + 23 * static_cast<std::size_t>(k)));
    }
    for (int k = 0; k < fCount; ++k) {
        files.fForm.push_back(sampleFile("other " + musName(first + k, 'F'), 250 + 19 * static_cast<std::size_t>(k)));
    }
    return files;
}

Bytes otherProg()
{
    return sampleFile("other PROG", progSize);
}

// The disk with its label sector holding just `bytes`.
ImageBuilder relabelled(ImageBuilder disk, const Bytes& bytes)
{
    disk.findSector(labelSector.track, labelSector.c, labelSector.h, labelSector.r, labelSector.n)->data = bytes;
    return disk;
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

ProcessResult extract(const Bytes& d88, const ScratchDir& work)
{
    const D88File file(d88);
    return runProcess(KESTREL_EXTRACT_PATH, {file.path()}, work.path());
}

void expectRun(const ProcessResult& result, int status, const std::string& out, const std::string& err = "")
{
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, err);
}

testing::AssertionResult sameBytes(const Bytes& actual, const Bytes& expected)
{
    if (actual == expected) {
        return testing::AssertionSuccess();
    }
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        ++at;
    }
    return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected; the first difference is at byte " << at;
}

// The folder holds exactly `files`, byte for byte, and besides them only
// the entries `others`.
void expectFolder(const ScratchDir& dir, const Files& files, const std::vector<std::string>& others = {})
{
    std::vector<std::string> names = others;
    for (const auto& entry : files) {
        names.push_back(entry.first);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.entries(), names);
    for (const auto& [name, bytes] : files) {
        const fs::path path = dir.path() / name;
        if (!fs::is_regular_file(fs::symlink_status(path))) {
            ADD_FAILURE() << name << " is not a regular file";
            continue;
        }
        EXPECT_TRUE(sameBytes(readFileBytes(path.string()), bytes)) << name;
    }
}

// A run of the tool on the disks, in this order, and all it should leave:
// what it prints on standard output (standard error empty) and the files.
struct RunCase {
    const char* what;
    std::vector<ImageBuilder> disks;
    std::string out;
    Files files;
};

void expectRuns(const std::vector<RunCase>& cases, int status)
{
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir work;
        expectRun(extract(d88Of(c.disks), work), status, c.out);
        expectFolder(work, c.files);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Whole runs

// What the tool prints is the same bytes on every platform: each line ends
// in a line feed alone, never in the CR LF of a C runtime's text mode.
TEST(ExtractEndToEnd, ExtractsTheWholeSetInEitherOrder)
{
    const ImageBuilder master = masterDisk(sampleProg(), sampleMasterFiles());
    const ImageBuilder data = dataDisk(sampleDataFiles());
    const Files all = overlaid(masterFiles(sampleProg(), sampleMasterFiles()), dataFiles(sampleDataFiles()));
    ASSERT_EQ(all.size(), 44u);
    ASSERT_EQ(all.at("PROG").size(), 18432u);
    // Two recognition lines and 44 "cutting" lines, as the runs must print them.
    const std::string wholeSetOutput = masterOutput() + dataOutput();
    ASSERT_EQ(wholeSetOutput.size(), 906u);
    ASSERT_EQ(std::count(wholeSetOutput.begin(), wholeSetOutput.end(), '\n'), 46);
    ASSERT_EQ(wholeSetOutput.find('\r'), std::string::npos);

    struct Case {
        const char* what;
        std::vector<ImageBuilder> disks;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"master, then data", {master, data}, wholeSetOutput},
        {"data, then master", {data, master}, dataOutput() + masterOutput()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir work;
        expectRun(extract(d88Of(c.disks), work), 0, c.out);
        expectFolder(work, all);
    }
}

TEST(ExtractEndToEnd, OnlyTheFirstDataOrUserDiskIsExtracted)
{
    const MusFiles first = sampleDataFiles();
    const MusFiles later = otherFiles(1, 11, 11);
    const ImageBuilder master = masterDisk(sampleProg(), sampleMasterFiles());

    const std::vector<RunCase> cases = {
        {"data, then user",
         {dataDisk(first), dataDisk(later, userLabelText)},
         dataOutput() + userMessage,
         dataFiles(first)},
        {"user, then data",
         {dataDisk(first, userLabelText), dataDisk(later)},
         dataOutput(userMessage) + dataMessage,
         dataFiles(first)},
        {"data, master, data",
         {dataDisk(first), master, dataDisk(later)},
         dataOutput() + masterOutput() + dataMessage,
         overlaid(dataFiles(first), masterFiles(sampleProg(), sampleMasterFiles()))},
    };
    expectRuns(cases, 0);
}

TEST(ExtractEndToEnd, EveryMasterDiskIsExtractedAndTheLaterOneWins)
{
    const MusFiles laterMus = otherFiles(12, 10, 11);
    ScratchDir work;
    const Bytes d88 = d88Of({masterDisk(sampleProg(), sampleMasterFiles()), masterDisk(otherProg(), laterMus),
                             dataDisk(sampleDataFiles())});
    expectRun(extract(d88, work), 0, masterOutput() + masterOutput() + dataOutput());
    expectFolder(work, overlaid(masterFiles(otherProg(), laterMus), dataFiles(sampleDataFiles())));
}

// Only 64 images are read. One past them fails the run of either tool with
// a line that says how many were left, after the first 64 did their work
// (the 64th master's files are the ones left, not the 65th's).
TEST(ExtractEndToEnd, ImagesPastTheSixtyFourthAreReportedAndFailTheRun)
{
    const MusFiles laterMus = otherFiles(12, 10, 11);
    struct Case {
        int images;
        const char* line;
    };
    for (const Case& c : {Case{64, ""}, Case{65, ": 1 image follows the 64th and was not read\n"},
                          Case{70, ": 6 images follow the 64th and were not read\n"}}) {
        SCOPED_TRACE(c.images);
        // Images of the used sectors only, to keep the file small.
        const ImageBuilder master = masterDisk(sampleProg(), sampleMasterFiles(), Layout::usedSectorsOnly);
        std::vector<ImageBuilder> disks(63, master);
        disks.push_back(masterDisk(otherProg(), laterMus, Layout::usedSectorsOnly));
        disks.resize(static_cast<std::size_t>(c.images), master);
        const D88File d88(d88Of(disks));
        const std::string line = c.line[0] == '\0' ? "" : d88.path() + c.line;
        ScratchDir work;
        const ProcessResult extracted = runProcess(KESTREL_EXTRACT_PATH, {d88.path()}, work.path());
        std::string out;
        for (int i = 0; i < 64; ++i) {
            out += masterOutput();
        }
        expectRun(extracted, line.empty() ? 0 : 1, out, line.empty() ? "" : "kestrel-extract: " + line);
        expectFolder(work, masterFiles(otherProg(), laterMus));
        for (const std::vector<std::string>& args : {std::vector<std::string>{d88.path()},
                                                     std::vector<std::string>{"--check", d88.path()}}) {
            const ProcessResult inspected = runProcess(KESTREL_INSPECT_PATH, args, work.path());
            EXPECT_EQ(inspected.status, line.empty() ? 0 : 1);
            EXPECT_EQ(inspected.err, line.empty() ? "" : "kestrel-inspect: " + line);
            EXPECT_EQ(inspected.out.rfind("file: " + d88.path() + "\n", 0), 0u);
            EXPECT_NE(inspected.out.find("\nimages: 64\n"), std::string::npos);
        }
    }
}

// ---------------------------------------------------------------------------
// Command line

// Two or more D88 files, and --help or --version beside one, are runs of
// their own now (everyday_e2e_test.cpp); no argument is the usage error.
TEST(ExtractEndToEnd, UsageNeedsExactlyOneArgument)
{
    struct Case {
        const char* what;
        std::string argv0;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"no argument", "./some/dir/kx", {}},
        {"no argument, invoked by its path", KESTREL_EXTRACT_PATH, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir work;
        expectRun(runProcess(KESTREL_EXTRACT_PATH, c.argv0, c.args, work.path()), 1, "",
                  "Usage: " + c.argv0 + " [d88file]\n");
        expectFolder(work, {});
    }
}

TEST(ExtractEndToEnd, HelpAndVersionAsTheOneArgument)
{
    ScratchDir work;
    const ProcessResult help = runProcess(KESTREL_EXTRACT_PATH, "./some/dir/kx", {"--help"}, work.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: ./some/dir/kx [d88file]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;

    expectRun(runProcess(KESTREL_EXTRACT_PATH, {"--version"}, work.path()), 0,
              std::string("kestrel-extract ") + KESTREL_VERSION + "\n", "");
    expectFolder(work, {});

    // A D88 file of that name is reached through a path.
    writeFileBytes((work.path() / "--help").string(), d88Of({masterDisk(sampleProg(), sampleMasterFiles())}));
    expectRun(runProcess(KESTREL_EXTRACT_PATH, {"./--help"}, work.path()), 0, masterOutput(), "");
}

// ---------------------------------------------------------------------------
// Recognition

TEST(ExtractEndToEnd, UnrecognisedDisksAndEmptyFilesGiveNothing)
{
    Bytes masterWithoutZero = labelSectorBytes(masterLabelText);
    masterWithoutZero[42] = 'X';
    Bytes dataWithoutZero = labelSectorBytes(dataLabelText);
    dataWithoutZero[42] = ' ';
    const Bytes otherVersion = labelSectorBytes("'KESTREL' by MERON. Pel.D.W VER 1.1 MASTER");
    Bytes truncated = masterDisk(sampleProg(), sampleMasterFiles()).build();
    truncated.resize(ImageBuilder::headerSize - 1);

    struct Case {
        const char* what;
        Bytes d88;
    };
    const std::vector<Case> cases = {
        {"master label with a non-zero 43rd byte",
         d88Of({relabelled(masterDisk(sampleProg(), sampleMasterFiles()), masterWithoutZero)})},
        {"data label with a space for its zero byte", d88Of({relabelled(dataDisk(sampleDataFiles()), dataWithoutZero)})},
        {"label of another version", d88Of({relabelled(masterDisk(sampleProg(), sampleMasterFiles()), otherVersion)})},
        {"blank disk", d88Of({labelledDisk("", "BLANK")})},
        {"empty file", {}},
        {"a master disk cut short of its header", truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir work;
        expectRun(extract(c.d88, work), 0, "");
        expectFolder(work, {});
    }
}

// Only the bytes a label read gets may count: what earlier reads left in
// the label's place must not turn a disk into one of the set.
TEST(ExtractEndToEnd, LabelIsComparedOnlyOnWhatItsReadGot)
{
    const MusFiles mus = sampleDataFiles();
    const Bytes dataLabel = labelSectorBytes(dataLabelText);
    const Bytes masterLabel = labelSectorBytes(masterLabelText);
    // Unrecognised labels that leave most of a real label behind.
    Bytes dataTail = dataLabel;
    std::fill(dataTail.begin(), dataTail.begin() + 30, '#');
    Bytes masterWithoutZero = masterLabel;
    masterWithoutZero[42] = 'X';

    const ImageBuilder master = masterDisk(sampleProg(), sampleMasterFiles());
    const std::vector<RunCase> cases = {
        {"no label sector, after a data disk passed over",
         {dataDisk(mus), dataDisk(mus), ImageBuilder(dataDisk(mus)).trackOffset(labelSector.track, 0)},
         dataOutput() + dataMessage,
         dataFiles(mus)},
        {"label sector of 30 bytes, the start of the data label",
         {relabelled(dataDisk(mus), dataTail), relabelled(dataDisk(mus), slice(dataLabel, 0, 30))},
         "",
         {}},
        {"label sector of 42 bytes, the master label's characters",
         {relabelled(master, masterWithoutZero), relabelled(master, slice(masterLabel, 0, 42))},
         masterOutput(),
         masterFiles(sampleProg(), sampleMasterFiles())},
    };
    expectRuns(cases, 0);
}

// ---------------------------------------------------------------------------
// Damaged disks

TEST(ExtractEndToEnd, UnreadableRegionEndsTheRun)
{
    const MusFiles masterMus = sampleMasterFiles();
    const MusFiles dataMus = sampleDataFiles();
    const ImageBuilder master = masterDisk(sampleProg(), masterMus);
    const ImageBuilder data = dataDisk(dataMus);

    const std::vector<RunCase> cases = {
        {"data disk without the track of its P region, after a master disk",
         {master, ImageBuilder(data).trackOffset(dataPStart.track, 0), data},
         masterOutput() + dataMessage,
         masterFiles(sampleProg(), masterMus)},
        {"data disk without the first sector of its F region",
         {withoutSectors(data, {dataFStart}), master},
         dataMessage + cutting(dataPNames),
         named(dataPNames, dataMus.pForm)},
        // Its P region then reads short but holds every P file.
        {"master disk without the first sector of its F region",
         {withoutSectors(master, {masterFStart}), data},
         masterMessage + cutting({"PROG"}) + cutting(masterPNames),
         overlaid(named(masterPNames, masterMus.pForm), {{"PROG", sampleProg()}})},
    };
    expectRuns(cases, 1);
}

TEST(ExtractEndToEnd, MasterDiskWithoutProgGivesNoProg)
{
    const std::vector<SectorAddress> progArea = sectorRun(progStart, 18);
    struct Case {
        const char* what;
        std::vector<SectorAddress> missing;
    };
    const std::vector<Case> cases = {
        {"no PROG area at all", progArea},
        {"no first PROG sector", {progStart}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir work;
        const Bytes d88 = d88Of({withoutSectors(masterDisk(sampleProg(), sampleMasterFiles()), c.missing)});
        expectRun(extract(d88, work), 0, masterMessage + cutting(masterPNames) + cutting(masterFNames));
        expectFolder(work, masterMusFiles(sampleMasterFiles()));
    }
}

// A read that stops short leaves zeros in the rest of the bytes it was to
// fill, whatever earlier disks put there.
TEST(ExtractEndToEnd, ShortReadGivesTheSameFilesWhateverCameBefore)
{
    const MusFiles dataMus = sampleDataFiles();
    // The P region with only its first sector read: every file past it
    // reads as zeros, the one across its end in part.
    Bytes pRead = slice(musRegion(dataMus.pForm), 0, 1024);
    pRead.resize(7168, 0);
    MusFiles shortData = dataMus;
    for (std::size_t k = 0; k < shortData.pForm.size(); ++k) {
        const std::size_t offset = pRead[4 * k] | pRead[4 * k + 1] << 8;
        shortData.pForm[k] = slice(pRead, offset, offset + dataMus.pForm[k].size());
    }
    ASSERT_EQ(shortData.pForm[2].back(), 0);
    ASSERT_NE(shortData.pForm[2].front(), 0);
    std::vector<SectorAddress> restOfTrack = sectorRun(dataPStart, 5);
    restOfTrack.erase(restOfTrack.begin());

    // PROG with only the sectors of its first track side read.
    std::vector<SectorAddress> progPastFirstSide = sectorRun(progStart, 18);
    progPastFirstSide.erase(progPastFirstSide.begin(), progPastFirstSide.begin() + 4);
    Bytes progRead = slice(otherProg(), 0, 4096);
    progRead.resize(progSize, 0);
    const MusFiles otherMus = otherFiles(12, 10, 11);

    const ImageBuilder soundMaster = masterDisk(sampleProg(), sampleMasterFiles());
    struct Case {
        const char* what;
        ImageBuilder damaged;
        std::string out;
        Files files;
    };
    const std::vector<Case> cases = {
        {"data disk with one sector of its P region",
         withoutSectors(dataDisk(dataMus), restOfTrack),
         dataOutput(),
         dataFiles(shortData)},
        {"master disk with four sectors of PROG",
         withoutSectors(masterDisk(otherProg(), otherMus), progPastFirstSide),
         masterOutput(),
         masterFiles(progRead, otherMus)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            SCOPED_TRACE("alone");
            ScratchDir work;
            expectRun(extract(d88Of({c.damaged}), work), 0, c.out);
            expectFolder(work, c.files);
        }
        {
            SCOPED_TRACE("after a sound master disk");
            ScratchDir work;
            expectRun(extract(d88Of({soundMaster, c.damaged}), work), 0, masterOutput() + c.out);
            expectFolder(work, overlaid(masterFiles(sampleProg(), sampleMasterFiles()), c.files));
        }
    }
}

// ---------------------------------------------------------------------------
// Directories

// Offsets and sizes are used as they stand, against the work buffer.
TEST(ExtractEndToEnd, DirectoryEntriesAreTakenAsTheyStand)
{
    MusFiles mus = sampleDataFiles();
    mus.pForm[3] = {};  // MUS04P
    Bytes fRegion = musRegion(mus.fForm);
    setEntry(fRegion, 5, 0, 44);            // MUS06F: the directory itself
    setEntry(fRegion, 10, 0xFFFF, 0xFFFF);  // MUS11F: far past anything read
    ImageBuilder disk = dataDisk(mus);
    disk.writeRun(dataFStart, fRegion);

    Files files = dataFiles(mus);
    files["MUS06F"] = slice(fRegion, 0, 44);
    files["MUS11F"] = Bytes(0xFFFF, 0);

    ScratchDir work;
    expectRun(extract(d88Of({disk}), work), 0, dataOutput());
    expectFolder(work, files);
}

// A read clears only the bytes it is to fill: an entry reaching past its
// region gets what an earlier, longer read left beyond it.
TEST(ExtractEndToEnd, EntryPastItsRegionSeesWhatEarlierReadsLeft)
{
    const MusFiles mus = sampleDataFiles();
    Bytes pRegion = musRegion(mus.pForm);
    setEntry(pRegion, 10, 5400, 2000);  // MUS11P: 5400 ... 7399, the region ending at 7168
    ImageBuilder disk = dataDisk(mus);
    disk.writeRun(dataPStart, pRegion);
    pRegion.resize(7168, 0);
    const Bytes inRegion = slice(pRegion, 5400, 7168);

    Bytes masterFRead = musRegion(sampleMasterFiles().fForm);
    masterFRead.resize(16384, 0);

    const std::vector<RunCase> cases = {
        {"alone", {disk}, dataOutput(),
         overlaid(dataFiles(mus), {{"MUS11P", concat(inRegion, Bytes(232, 0))}})},
        {"after a master disk, whose F region read was the last",
         {masterDisk(sampleProg(), sampleMasterFiles()), disk},
         masterOutput() + dataOutput(),
         overlaid(masterFiles(sampleProg(), sampleMasterFiles()),
                  overlaid(dataFiles(mus), {{"MUS11P", concat(inRegion, slice(masterFRead, 7168, 7400))}}))},
    };
    expectRuns(cases, 0);
}

// ---------------------------------------------------------------------------
// Output files

namespace {

// The whole set run with `name` taken beforehand by a folder, which a file
// cannot replace: every file is announced, that one is reported and the
// folder left as it was, all the others are written, and the run fails.
void expectBlockedRun(const std::string& name, const std::string& reason)
{
    SCOPED_TRACE(name);
    ScratchDir work;
    const fs::path path = work.path() / name;
    fs::create_directory(path);
    const Bytes d88 = d88Of({masterDisk(sampleProg(), sampleMasterFiles()), dataDisk(sampleDataFiles())});
    expectRun(extract(d88, work), 1, masterOutput() + dataOutput(),
              "kestrel-extract: cannot write " + name + ": " + reason + "\n");
    Files files = overlaid(masterFiles(sampleProg(), sampleMasterFiles()), dataFiles(sampleDataFiles()));
    files.erase(name);
    expectFolder(work, files, {name});
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(path)) && fs::is_empty(path));
}

}  // namespace

TEST(ExtractEndToEnd, OutputNameTakenByAFolder)
{
    // The first file of all, one of the second disk, and the last of the first.
    for (const char* name : {"PROG", "MUS03P", "MUS22F"}) {
        expectBlockedRun(name, std::strerror(folderAsFileError));
    }
}

TEST(ExtractEndToEnd, ExistingOutputFileIsReplaced)
{
    ScratchDir work;
    writeFileBytes((work.path() / "MUS05F").string(), repeated(0xAA, 5000));
    expectRun(extract(d88Of({dataDisk(sampleDataFiles())}), work), 0, dataOutput());
    expectFolder(work, dataFiles(sampleDataFiles()));
}
