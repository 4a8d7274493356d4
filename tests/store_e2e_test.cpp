// The built kestrel-store run on built D88 files, each run in a fresh
// folder, and what it writes read back by the built kestrel-extract and
// kestrel-inspect and compared byte for byte with its input.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "testkit/d88_image_builder.h"
#include "testkit/kestrel_disks.h"
#include "tests/expected_output.h"
#include "tests/process_runner.h"

using namespace d88test;

namespace {

namespace fs = std::filesystem;

// The P region is 7 sectors of 1024 bytes and the F region 10 of them, the same counts
// regionSectors() asks for. Each region starts with its 44-byte directory, so the files themselves
// get at most 7124 and 10196 bytes.
constexpr std::size_t pLength = 7168;
constexpr std::size_t fLength = 10240;
constexpr std::size_t directorySize = 44;

// The files to store: one per number, nullopt for a file left out.
struct StoredFiles {
    // Index k stands for file number k + 1. A nullopt and an empty Bytes are different inputs: the
    // first makes no file at all, the second a file of 0 bytes, and storeOutput() expects a
    // different line for each, though both are extracted as empty.
    std::vector<std::optional<Bytes>> pForm = std::vector<std::optional<Bytes>>(11);
    std::vector<std::optional<Bytes>> fForm = std::vector<std::optional<Bytes>>(11);
};

// The low byte comes first: 0x00 0x04 gives 0x0400, or 1024. at() throws when a field would lie
// past the end, so a broken file fails the test instead of reading stray memory.
std::uint16_t le16(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

// Joins two le16 halves unsigned, then reads the result as a signed 32-bit number: FF FF FF FF
// gives -1. The 64-bit return type leaves room for callers to subtract file sizes from an offset
// without overflow.
std::int64_t le32(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(le16(bytes, at))
                                     | (static_cast<std::uint32_t>(le16(bytes, at + 2)) << 16));
}

// Where the record of a sector of image `image` starts in a D88 file,
// found by walking the file's own fields, apart from the tools' reader.
std::size_t recordOffset(const Bytes& d88, int image, const SectorAddress& at)
{
    // Images lie back to back, and each one's size field at 0x1C leads to the next. For image 2
    // the sizes of images 0 and 1 are added up.
    std::size_t base = 0;
    for (int i = 0; i < image; ++i) {
        base += static_cast<std::size_t>(le32(d88, base + 0x1C));
    }
    // Track offsets count from the start of their own image, not of the file, so the base has to
    // be added. The entry of track 62 is at base + 0x20 + 248.
    std::size_t record = base + static_cast<std::size_t>(le32(d88, base + 0x20 + 4 * static_cast<std::size_t>(at.track)));
    // The count is taken once, from the track's first record, and bounds the whole walk.
    const int count = le16(d88, record + 4);
    for (int k = 0; k < count; ++k) {
        if (d88.at(record) == at.c && d88.at(record + 1) == at.h && d88.at(record + 2) == at.r
            && d88.at(record + 3) == at.n) {
            return record;
        }
        // A record is a 16-byte header and then as many data bytes as its field at 14 says, so a
        // 1024-byte sector moves the walk on by 1040.
        record += 16 + le16(d88, record + 14);
    }
    // Throwing makes a wrong address or a badly built disk fail the test at once, where a made-up
    // offset would lead to misleading byte comparisons.
    throw std::runtime_error("no such sector");
}

// The P region's seven sectors come first, then the F region's ten. withFlaggedRegionSectors()
// relies on this order: indexes 0 to 6 are P and 7 to 16 are F.
std::vector<SectorAddress> regionSectors()
{
    std::vector<SectorAddress> sectors = sectorRun(dataPStart, 7);
    const std::vector<SectorAddress> f = sectorRun(dataFStart, 10);
    sectors.insert(sectors.end(), f.begin(), f.end());
    return sectors;
}

// A file left out is not created, while one that is present but empty is written with 0 bytes. The
// folder must exist already.
void writeSongs(const fs::path& folder, const StoredFiles& files)
{
    for (int k = 0; k < 11; ++k) {
        if (files.pForm[static_cast<std::size_t>(k)]) {
            writeFileBytes((folder / musName(k + 1, 'P')).string(), *files.pForm[static_cast<std::size_t>(k)]);
        }
        if (files.fForm[static_cast<std::size_t>(k)]) {
            writeFileBytes((folder / musName(k + 1, 'F')).string(), *files.fForm[static_cast<std::size_t>(k)]);
        }
    }
}

// What kestrel-store prints for a run that stores `files` into image
// `image` of `d88` and writes `out`.
std::string storeOutput(int image, const std::string& kind, const std::string& d88, const StoredFiles& files,
                        const std::string& folder, const std::string& out)
{
    std::string text = "storing into image " + std::to_string(image) + " (" + kind + " disk) of " + d88 + "\n";
    // All 22 names get a line, P before F and each from 1 to 11, whether or not there is a file. A
    // 100-byte MUS01P gives "storing ... MUS01P (100 bytes)".
    for (char form : {'P', 'F'}) {
        const auto& list = form == 'P' ? files.pForm : files.fForm;
        for (int k = 0; k < 11; ++k) {
            const std::string name = musName(k + 1, form);
            const auto& file = list[static_cast<std::size_t>(k)];
            text += file ? "storing ... " + name + " (" + std::to_string(file->size()) + " bytes)\n"
                         : "storing ... " + name + " (empty: there is no file " + folder + "/" + name + ")\n";
        }
    }
    return text + "wrote " + out + "\n";
}

// Runs the tool with `work` as its current folder, so relative names such as out.d88 and songs are
// looked up there and stray files show up in work.entries().
ProcessResult store(const std::vector<std::string>& args, const fs::path& work)
{
    return runProcess(KESTREL_STORE_PATH, args, work);
}

// Stores `files` into image `image` of `d88` and checks the result three
// ways: every byte outside the region sectors' data and their two flag
// bytes is the input's, and those flags are 0; kestrel-extract cuts
// exactly the files stored (empty ones for those left out); and
// kestrel-inspect finds the disk clean, each file where it was laid out.
void expectRoundTrip(const Bytes& d88, int image, const std::string& kind, const StoredFiles& files)
{
    ScratchDir work;
    const D88File input(d88);
    fs::create_directory(work.path() / "songs");
    writeSongs(work.path() / "songs", files);
    const ProcessResult stored = store({"-o", "out.d88", input.path(), "songs"}, work.path());
    // A fatal check leaves this function only, and the caller goes on with its next set. Nothing
    // below makes sense without an out.d88 to read.
    ASSERT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(stored.err, "");
    EXPECT_EQ(stored.out, storeOutput(image, kind, input.path(), files, "songs", "out.d88"));
    // The input lies outside this folder, so only the result and the songs may be here; a
    // temporary file left behind would fail this.
    EXPECT_EQ(work.entries(), (std::vector<std::string>{"out.d88", "songs"}));

    const Bytes out = readFileBytes((work.path() / "out.d88").string());
    // The sizes must agree before the bytes are compared, because the loops below index `out` with
    // positions taken from the input.
    ASSERT_EQ(out.size(), d88.size());
    // Marks the bytes the tool may change: in each of the 17 region records the two flag bytes at
    // 7 and 8 and the 1024 data bytes from 16 on, 17442 bytes in all. The rest of each header
    // stays unmarked, so a changed sector address or size is noticed.
    std::vector<bool> rewritten(d88.size(), false);
    for (const SectorAddress& at : regionSectors()) {
        // The offset is worked out from the input but used on the output too, which holds because
        // storing must not move any record.
        const std::size_t record = recordOffset(d88, image, at);
        EXPECT_EQ(out[record + 7], 0) << "track " << at.track << " R" << at.r;
        EXPECT_EQ(out[record + 8], 0) << "track " << at.track << " R" << at.r;
        std::fill(rewritten.begin() + static_cast<std::ptrdiff_t>(record + 7),
                  rewritten.begin() + static_cast<std::ptrdiff_t>(record + 9), true);
        std::fill(rewritten.begin() + static_cast<std::ptrdiff_t>(record + 16),
                  rewritten.begin() + static_cast<std::ptrdiff_t>(record + 16 + 1024), true);
    }
    // Differences are counted and checked once, so a shifted file gives one failure and not
    // thousands.
    std::size_t changedOutside = 0;
    for (std::size_t at = 0; at < d88.size(); ++at) {
        changedOutside += !rewritten[at] && out[at] != d88[at] ? 1 : 0;
    }
    EXPECT_EQ(changedOutside, 0u);

    // The extracted files go to a folder of their own, apart from the songs they are compared
    // with.
    ScratchDir cut;
    const ProcessResult extracted = runProcess(KESTREL_EXTRACT_PATH, {(work.path() / "out.d88").string()}, cut.path());
    EXPECT_EQ(extracted.status, 0);
    EXPECT_EQ(extracted.err, "");
    const ProcessResult inspected =
        runProcess(KESTREL_INSPECT_PATH, {"--check", (work.path() / "out.d88").string()}, cut.path());
    EXPECT_EQ(inspected.status, 0);
    const std::string prefix = "image " + std::to_string(image) + ": ";
    EXPECT_NE(inspected.out.find(prefix + "check: clean"), std::string::npos) << inspected.out;
    for (char form : {'P', 'F'}) {
        const auto& list = form == 'P' ? files.pForm : files.fForm;
        // Each region's first file follows its directory, and the next ones follow without gaps.
        // With a 100-byte MUS01P and no MUS02P, MUS01P is at 44 and both MUS02P and MUS03P are at
        // 144, as a file left out has size 0 and does not move the offset.
        std::size_t offset = directorySize;
        for (int k = 0; k < 11; ++k) {
            const std::string name = musName(k + 1, form);
            const Bytes expected = list[static_cast<std::size_t>(k)].value_or(Bytes{});
            EXPECT_EQ(readFileBytes((cut.path() / name).string()), expected) << name;
            const std::string line = prefix + "file " + name + ": offset " + std::to_string(offset) + ", size "
                                     + std::to_string(expected.size()) + ", in the " + std::string(1, form)
                                     + " region\n";
            // The line ends with its newline and starts with the image's prefix, so neither
            // another image's line nor a longer one can pass for it.
            EXPECT_NE(inspected.out.find(line), std::string::npos) << line;
            offset += expected.size();
        }
    }
}

// `count` sizes that add up to `total`, each file present with one chance
// in four of being left out (a left-out file takes no bytes).
std::vector<std::optional<Bytes>> filesOfTotal(std::mt19937& random, std::size_t total, char form)
{
    // The sizes are the gaps between sorted cut points. With a total of 7124, three files present
    // and random cuts at 1000 and 4000, the sizes are 1000, 3000 and 3124. Because 0 and the total
    // are always cuts, the sizes add up exactly.
    std::vector<std::size_t> cuts{0, total};
    std::uniform_int_distribution<std::size_t> anywhere(0, total);
    std::vector<std::optional<Bytes>> files(11);
    std::vector<std::size_t> present;
    for (std::size_t k = 0; k < 11; ++k) {
        // The last number is forced in when no other was picked. Without a file present there
        // would be nothing to carry the total, and the sizes would not add up to it.
        if (random() % 4 != 0 || (k == 10 && present.empty())) {
            present.push_back(k);
        }
    }
    // Starts at 1 because n files need n + 1 cuts and two are there already.
    for (std::size_t k = 1; k < present.size(); ++k) {
        cuts.push_back(anywhere(random));
    }
    std::sort(cuts.begin(), cuts.end());
    // Two equal cuts give a size of 0, so files that exist but are empty come up as well, as does
    // every file when the total is 0.
    for (std::size_t k = 0; k < present.size(); ++k) {
        const std::size_t size = cuts[k + 1] - cuts[k];
        files[present[k]] = pattern(size, static_cast<unsigned>(random() % 251) + (form == 'P' ? 0u : 7u));
    }
    return files;
}

// The sets stored into, with the image that takes the files.
struct SetShape {
    // `image` is the index in `disks` that the tool must choose by itself, since expectRoundTrip()
    // gives no -i. `kind` is the word the tool prints for that disk.
    const char* what;
    std::vector<ImageBuilder> disks;
    int image;
    const char* kind;
};

// Together the sets pin down the choice made without -i: a master disk is passed over, and a user
// disk counts as much as a data disk, so the earlier of the two takes the files.
std::vector<SetShape> setShapes()
{
    const ImageBuilder master = masterDisk(sampleProg(), sampleMasterFiles());
    const ImageBuilder data = dataDisk(sampleDataFiles());
    const ImageBuilder user = dataDisk(sampleDataFiles(), userLabelText);
    return {
        {"a data disk alone", {data}, 0, "data"},
        {"a master disk and a data disk", {master, data}, 1, "data"},
        {"a user disk and then a data disk", {user, data}, 0, "user"},
    };
}

// A sector of each region marked as read badly, as many dumps have them.
ImageBuilder withFlaggedRegionSectors(ImageBuilder disk, std::mt19937& random)
{
    // The disk is a copy, so the shared set keeps its own flags. The draws pick one of indexes 0
    // to 6 for P and one of 7 to 16 for F. Flags that are not 0 here give expectRoundTrip()'s
    // check for cleared flags something to find.
    const std::vector<SectorAddress> sectors = regionSectors();
    SectorRecord* p = disk.findSector(sectors[random() % 7]);
    SectorRecord* f = disk.findSector(sectors[7 + random() % 10]);
    p->status = 0xB0;
    f->deleted = 0x10;
    f->status = 0x10;
    return disk;
}

}  // namespace

TEST(StoreEndToEnd, GeneratedSetsThatFitRoundTrip)
{
    // The seed differs from run to run and is shown with a failure; putting that number here
    // repeats the same files, since all draws come from this one generator in a fixed order.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random{seed};
    for (const SetShape& shape : setShapes()) {
        // Random totals, then the two exact fits.
        const std::vector<std::pair<std::size_t, std::size_t>> totals = {
            {random() % (pLength - directorySize), random() % (fLength - directorySize)},
            {random() % (pLength - directorySize), random() % (fLength - directorySize)},
            {pLength - directorySize, fLength - directorySize},
        };
        for (const auto& [pTotal, fTotal] : totals) {
            SCOPED_TRACE(std::string(shape.what) + ", " + std::to_string(pTotal) + " and " + std::to_string(fTotal)
                         + " bytes");
            StoredFiles files;
            files.pForm = filesOfTotal(random, pTotal, 'P');
            files.fForm = filesOfTotal(random, fTotal, 'F');
            // Works on a copy because the same set is used again for the next totals, and the
            // flagged sectors should be drawn anew each time.
            std::vector<ImageBuilder> disks = shape.disks;
            disks[static_cast<std::size_t>(shape.image)] =
                withFlaggedRegionSectors(disks[static_cast<std::size_t>(shape.image)], random);
            expectRoundTrip(d88Of(disks), shape.image, shape.kind, files);
        }
    }
}

TEST(StoreEndToEnd, FilesOneByteTooLargeForTheirRegionAreRefused)
{
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random{seed};
    const Bytes d88 = d88Of({dataDisk(sampleDataFiles())});
    for (char form : {'P', 'F'}) {
        // The total drawn is one more than the room left by the directory: for P 7168 - 44 + 1 =
        // 7125 bytes, which need 7169 in all. No single file is larger than its region, so it is
        // the sum that must be refused. The other region gets no files, which leaves one possible
        // cause.
        const std::size_t length = form == 'P' ? pLength : fLength;
        StoredFiles files;
        (form == 'P' ? files.pForm : files.fForm) = filesOfTotal(random, length - directorySize + 1, form);
        ScratchDir work;
        const D88File input(d88);
        // The songs go straight into the working folder, as the command below names no folder.
        writeSongs(work.path(), files);
        const std::vector<std::string> before = work.entries();
        const ProcessResult result = store({"-o", "out.d88", input.path()}, work.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        const std::string expected = "kestrel-store: the files of the " + std::string(1, form)
                                     + " region do not fit: they need " + std::to_string(length + 1)
                                     + " bytes (the 44-byte directory included) and the region holds "
                                     + std::to_string(length) + ": ";
        // Only the start of the message is fixed here, while the newline count makes sure that
        // whatever follows stays on that one line.
        EXPECT_EQ(result.err.rfind(expected, 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(work.entries(), before);
        EXPECT_EQ(readFileBytes(input.path()), d88);
    }
}

TEST(StoreEndToEnd, AWriteProtectedImageIsWrittenAndStaysProtected)
{
    ImageBuilder data = dataDisk(sampleDataFiles());
    data.writeProtection(0x10);
    const Bytes d88 = d88Of({data});
    ScratchDir work;
    const D88File input(d88);
    // One valid file is enough for a run that succeeds; the other 21 are left out.
    writeFileBytes((work.path() / "MUS01P").string(), pattern(100, 3));
    const ProcessResult result = store({"-o", "out.d88", input.path()}, work.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("image 0 is write-protected: it is written all the same and stays write-protected\n"),
              std::string::npos)
        << result.out;
    // The image is the first in the file, so its header field at 0x1A is also the offset in the
    // file. The notice must come with status 0, as protection does not stop the run.
    EXPECT_EQ(readFileBytes((work.path() / "out.d88").string()).at(0x1A), 0x10);
}

// What must leave everything as it was: one line on the standard error,
// status 1, no file written, the input unchanged.
TEST(StoreEndToEnd, RefusalsWriteNothing)
{
    const ImageBuilder master = masterDisk(sampleProg(), sampleMasterFiles());
    const ImageBuilder data = dataDisk(sampleDataFiles());
    const ImageBuilder other = labelledDisk("not a disk of the set", "OTHER");

    ImageBuilder halfSector = data;
    // Index 4 of the F run is track 64 R2. Its header still says N3, a 1024-byte sector, but only
    // 512 bytes of data follow, so the address matches and the size of the data is what gets
    // refused.
    halfSector.findSector(sectorRun(dataFStart, 10)[4])->data.resize(512);
    // Here R3 of track 62 is swapped for a sector that differs in N, 2 and not 3, with 512 bytes.
    // As N is part of the address looked for, this one is expected to be reported as missing,
    // unlike the half-filled sector above.
    ImageBuilder otherSize = withoutSectors(data, {sectorRun(dataPStart, 7)[2]});
    otherSize.addSector(62, 31, 0, 3, 2, Bytes(512, 0));
    // Track 70's entry leads to the records of track 63.
    ImageBuilder sharedTrack = data;
    const Bytes plain = d88Of({data});
    // Offsets are known only once a disk is built, so the value comes from the built file `plain`,
    // whose entry for track 63 is at 0x20 + 252. That track begins with the P region's R1, hence
    // the sector named in the message.
    sharedTrack.trackOffset(70, static_cast<std::int32_t>(le32(plain, 0x20 + 4 * 63)));
    // The second image's track 63 is the first one's.
    ImageBuilder sharedWithNext = dataDisk(sampleDataFiles());
    // The entry counts from the second image's start, which is the size of the first, so it has to
    // be negative to point back. If the first image had 5000 bytes and its track 63 were at 1000,
    // the entry would be -4000, and 5000 - 4000 is 1000 again.
    sharedWithNext.trackOffset(63, static_cast<std::int32_t>(le32(plain, 0x20 + 4 * 63) - static_cast<std::int64_t>(plain.size())));

    // Track 61's records claim ten sectors: its walk runs on into track 62.
    ImageBuilder runsOn = data;
    // The five records past the track's own are those of track 62, and the first of them is the P
    // region's first sector, the one the message must name.
    for (int r = 1; r <= 5; ++r) {
        runsOn.findSector({61, 30, 1, r, 3})->sectorCount = 10;
    }

    // One image more than the 64 that are read. The first is a good data disk, so the refusal can
    // only come from the number of images.
    std::vector<ImageBuilder> manyImages(65, labelledDisk("small", "SMALL", Layout::usedSectorsOnly));
    manyImages[0] = data;

    struct Case {
        const char* what;
        std::vector<ImageBuilder> disks;
        std::vector<std::string> options;  // before the D88 file
        std::string err;                   // the line's start, after "kestrel-store: "
    };
    // "D88" in each message stands for the input's path, which is known only when the case runs. A
    // message that ends with a newline is checked whole; the others fix just the start of the
    // line.
    const std::vector<Case> cases = {
        {"the master disk, asked for", {master, data}, {"-i", "0"}, "image 0 of D88 is the master disk: its MUS regions"},
        {"not a disk of the set, asked for", {other, data}, {"-i", "0"}, "image 0 of D88 is not a data or user disk"},
        {"an image that is not there", {data}, {"-i", "1"}, "D88 has no image 1: it holds 1\n"},
        {"no data or user disk", {master, other}, {}, "D88 holds no data or user disk of the set\n"},
        {"a region sector missing",
         {withoutSectors(data, {sectorRun(dataFStart, 10)[6]})},
         {},
         "image 0 of D88: the F region's sector track 64 C32 H0 R4 N3 is missing\n"},
        {"a region sector of another size",
         {otherSize},
         {},
         "image 0 of D88: the P region's sector track 62 C31 H0 R3 N3 is missing\n"},
        {"a region sector with half its data",
         {halfSector},
         {},
         "image 0 of D88: the F region's sector track 64 C32 H0 R2 N3 holds 512 bytes of data, not 1024\n"},
        {"a region record that another track leads to",
         {sharedTrack},
         {},
         "image 0 of D88: the P region's sector track 63 C31 H1 R1 N3 (record at offset"},
        {"a track whose walk runs on into a region",
         {runsOn},
         {},
         "image 0 of D88: the P region's sector track 62 C31 H0 R1 N3 (record at offset "
             + std::to_string(recordOffset(plain, 0, dataPStart)) + ") is also reached through track 61 of image 0: "
             "writing it would change that track too\n"},
        {"images past the 64th, which are not read",
         manyImages,
         {},
         "D88: 1 image follows the 64th and was not read\n"},
        {"a region record that another image leads to",
         {data, sharedWithNext},
         {},
         "image 0 of D88: the P region's sector track 63 C31 H1 R1 N3 (record at offset "
             + std::to_string(le32(plain, 0x20 + 4 * 63)) + ") is also reached through track 63 of image 1: "
             "writing it would change that track too\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes d88 = d88Of(c.disks);
        ScratchDir work;
        const D88File input(d88);
        // A file that could be stored is there, so a refusal cannot be due to having nothing to
        // store.
        writeFileBytes((work.path() / "MUS01P").string(), pattern(100, 3));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-o", "out.d88", input.path()});
        const ProcessResult result = store(args, work.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        std::string expected = "kestrel-store: " + c.err;
        // Only the first "D88" is replaced, so each message must have the path's place before any
        // other use of those letters.
        expected.replace(expected.find("D88"), 3, input.path());
        EXPECT_EQ(result.err.rfind(expected, 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        // Neither out.d88 nor a temporary file may be left beside the song.
        EXPECT_EQ(work.entries(), std::vector<std::string>{"MUS01P"});
        EXPECT_EQ(readFileBytes(input.path()), d88);
    }
}

TEST(StoreEndToEnd, MusFilesThatCannotBeStoredAreRefused)
{
    const Bytes d88 = d88Of({dataDisk(sampleDataFiles())});
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas capture nothing; pLength is a
        // constant at namespace scope and needs no capture.
        void (*make)(const fs::path& folder);
        std::string err;
    };
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a tool that
    // opened it that way would hang. The last case is a single file of 7169 bytes, which gets a
    // message naming that file, unlike a set whose sum is too large.
    const std::vector<Case> cases = {
        {"none of the 22", [](const fs::path&) {},
         "kestrel-store: none of MUS01P ... MUS11P and MUS01F ... MUS11F is in songs: nothing written\n"},
        {"a folder in place of a file", [](const fs::path& folder) { fs::create_directory(folder / "MUS02F"); },
         "kestrel-store: songs/MUS02F is not a regular file\n"},
#ifndef _WIN32
        {"a FIFO in place of a file", [](const fs::path& folder) { ::mkfifo((folder / "MUS11P").c_str(), 0600); },
         "kestrel-store: songs/MUS11P is not a regular file\n"},
#endif
        {"a file larger than its region",
         [](const fs::path& folder) { writeFileBytes((folder / "MUS03P").string(), pattern(pLength + 1, 1)); },
         "kestrel-store: songs/MUS03P is larger than the P region (7168 bytes)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir work;
        const D88File input(d88);
        fs::create_directory(work.path() / "songs");
        c.make(work.path() / "songs");
        const ProcessResult result = store({"-o", "out.d88", input.path(), "songs"}, work.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(work.entries(), std::vector<std::string>{"songs"});
    }
}

TEST(StoreEndToEnd, CommandLinesThatCannotBeUsedAreUsageErrors)
{
    const Bytes d88 = d88Of({dataDisk(sampleDataFiles())});
    ScratchDir work;
    const D88File input(d88);
    // With a good song and a good disk at hand, the arguments are the only thing that can be
    // wrong.
    writeFileBytes((work.path() / "MUS01P").string(), pattern(100, 3));
    const std::string usage = "Usage: kestrel-store [-i N] [-o OUT.d88 | --in-place] [--] D88FILE [FOLDER]\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Some cases sit on an edge: --in-placed must not pass as --in-place, 1x must not be read as
    // 1, 64 is the first number past the range, and the last -o has no argument after it.
    const std::vector<Case> cases = {
        {{input.path()}, "give -o OUT.d88 for a new file, or --in-place to replace the D88 file"},
        {{"-o", "out.d88", "--in-place", input.path()}, "-o and --in-place cannot be given together"},
        {{"-o", "out.d88"}, "no D88 file given"},
        {{"-o", "out.d88", input.path(), ".", "more"}, "more than a D88 file and a folder given"},
        {{"-x", "-o", "out.d88", input.path()}, "unknown option: -x"},
        {{"--in-placed", input.path()}, "unknown option: --in-placed"},
        {{"-i", "1x", "-o", "out.d88", input.path()}, "not an image number (0 ... 63): 1x"},
        {{"-i", "64", "-o", "out.d88", input.path()}, "not an image number (0 ... 63): 64"},
        {{input.path(), "-o"}, "this option needs a value: -o"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const ProcessResult result = runProcess(KESTREL_STORE_PATH, "kestrel-store", c.args, work.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        // After a usage error the usage line follows on the standard error, while --help below
        // prints it on the standard output with status 0.
        EXPECT_EQ(result.err, "kestrel-store: " + c.err + "\n" + usage);
        EXPECT_EQ(work.entries(), std::vector<std::string>{"MUS01P"});
    }
}

TEST(StoreEndToEnd, HelpAndVersion)
{
    ScratchDir work;
    const ProcessResult help = runProcess(KESTREL_STORE_PATH, "kestrel-store", {"--help"}, work.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: kestrel-store [-i N] [-o OUT.d88 | --in-place] [--] D88FILE [FOLDER]\n", 0), 0u);
    // The usage line shows the short -i and -o, so the long names have to come from the text after
    // it.
    for (const char* option : {"--image N", "--output OUT.d88", "--in-place", "--help", "--version"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    const ProcessResult version = runProcess(KESTREL_STORE_PATH, {"--version"}, work.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("kestrel-store ") + KESTREL_VERSION + "\n");
    EXPECT_EQ(work.entries(), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// Where the result goes

TEST(StoreEndToEnd, OutputThatLeadsToTheInputIsRefused)
{
    const Bytes d88 = d88Of({dataDisk(sampleDataFiles())});
    ScratchDir work;
    writeFileBytes((work.path() / "disk.d88").string(), d88);
    writeFileBytes((work.path() / "MUS01P").string(), pattern(100, 3));
    // The same file under several names. Comparing the text of the names would catch only the
    // first, and even following links would miss the hard link, which is an equal name for the
    // same file and leads to no other path.
    std::vector<std::string> outputs = {"disk.d88", "./disk.d88", (work.path() / "disk.d88").string()};
#ifndef _WIN32
    fs::create_symlink("disk.d88", work.path() / "link.d88");
    fs::create_hard_link(work.path() / "disk.d88", work.path() / "hard.d88");
    outputs.insert(outputs.end(), {"link.d88", "hard.d88"});
#endif
    // Taken after the links are made, so they belong to the expected entries.
    const std::vector<std::string> before = work.entries();
    for (const std::string& output : outputs) {
        SCOPED_TRACE(output);
        const ProcessResult result = store({"-o", output, "disk.d88"}, work.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  "kestrel-store: cannot write " + output + ": it is the D88 file being read (use --in-place)\n");
        EXPECT_EQ(work.entries(), before);
        // Checked after each output, because all of them share this one disk and a damaged one
        // would spoil the later rounds.
        EXPECT_EQ(readFileBytes((work.path() / "disk.d88").string()), d88);
    }
}

TEST(StoreEndToEnd, InPlaceReplacesTheFileAndKeepsItsMode)
{
    const Bytes d88 = d88Of({dataDisk(sampleDataFiles())});
    ScratchDir work;
    writeFileBytes((work.path() / "disk.d88").string(), d88);
    writeFileBytes((work.path() / "MUS01P").string(), pattern(100, 3));
    ScratchDir plain;
    writeFileBytes((plain.path() / "MUS01P").string(), pattern(100, 3));
    // Makes the expected result with -o from the same disk and song. It has to run before
    // --in-place changes the disk, and in another folder so that expected.d88 does not show up
    // among the entries checked below.
    ASSERT_EQ(store({"-o", "expected.d88", (work.path() / "disk.d88").string()}, plain.path()).status, 0);
#ifndef _WIN32
    // 0640 is not what a new file gets under the common umask 022, which is 0644, so a replacement
    // that did not take over the mode would be noticed.
    fs::permissions(work.path() / "disk.d88", fs::perms(0640), fs::perm_options::replace);
#endif
    const ProcessResult result = store({"--in-place", "disk.d88"}, work.path());
    EXPECT_EQ(result.status, 0) << result.err;
    // Looks at the output from its last "wrote" on. If the word is missing, substr throws and the
    // test fails.
    EXPECT_EQ(result.out.substr(result.out.rfind("wrote")), "wrote disk.d88\n");
    EXPECT_EQ(work.entries(), (std::vector<std::string>{"MUS01P", "disk.d88"}));
    EXPECT_EQ(readFileBytes((work.path() / "disk.d88").string()), readFileBytes((plain.path() / "expected.d88").string()));
#ifndef _WIN32
    EXPECT_EQ(fs::status(work.path() / "disk.d88").permissions(), fs::perms(0640));
#endif
}

TEST(StoreEndToEnd, InPlaceThroughALinkReplacesTheFileItLeadsToAndKeepsTheLink)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need privileges on Windows";
#else
    const Bytes d88 = d88Of({dataDisk(sampleDataFiles())});
    // The disk and the link lie in different folders, so the entries of both show where a file was
    // replaced or left behind.
    ScratchDir disks;
    writeFileBytes((disks.path() / "disk.d88").string(), d88);
    ScratchDir work;
    fs::create_symlink(disks.path() / "disk.d88", work.path() / "link.d88");
    writeFileBytes((work.path() / "MUS01P").string(), pattern(100, 3));
    const ProcessResult result = store({"--in-place", "link.d88"}, work.path());
    EXPECT_EQ(result.status, 0) << result.err;
    // Renaming a new file onto the link's own name would leave a regular file here and the disk
    // untouched.
    EXPECT_TRUE(fs::is_symlink(work.path() / "link.d88"));
    EXPECT_EQ(disks.entries(), std::vector<std::string>{"disk.d88"});
    EXPECT_EQ(work.entries(), (std::vector<std::string>{"MUS01P", "link.d88"}));
    const Bytes stored = readFileBytes((disks.path() / "disk.d88").string());
    ASSERT_EQ(stored.size(), d88.size());
    EXPECT_NE(stored, d88);
    const std::size_t record = recordOffset(d88, 0, dataPStart);
    // The P region's first sector holds the directory and then MUS01P, so the song's first byte is
    // 16 + 44 = 60 bytes after the start of the record.
    EXPECT_EQ(stored.at(record + 16 + directorySize), pattern(100, 3).at(0));
#endif
}

TEST(StoreEndToEnd, AnOutputThatCannotBeWrittenLeavesNothing)
{
    const Bytes d88 = d88Of({dataDisk(sampleDataFiles())});
    ScratchDir work;
    const D88File input(d88);
    writeFileBytes((work.path() / "MUS01P").string(), pattern(100, 3));
    fs::create_directory(work.path() / "folder.d88");
    struct Case {
        std::string output;
        int error;
    };
    // The expected text comes from strerror in the test's own process, so it follows the
    // platform's wording. One output lies in a folder that does not exist, which must not be
    // created, and the other is itself a folder.
    for (const Case& c : {Case{"missing/out.d88", ENOENT}, Case{"folder.d88", folderAsFileError}}) {
        SCOPED_TRACE(c.output);
        const ProcessResult result = store({"-o", c.output, input.path()}, work.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "kestrel-store: cannot write " + c.output + ": " + std::strerror(c.error) + "\n");
        EXPECT_EQ(work.entries(), (std::vector<std::string>{"MUS01P", "folder.d88"}));
        // The entries above show only the folder's name, so its inside is checked separately for
        // leftovers.
        EXPECT_TRUE(fs::is_empty(work.path() / "folder.d88"));
    }
}

TEST(StoreEndToEnd, NamesWithControlBytesAreQuoted)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows takes no control characters in file names";
#else
    ScratchDir work;
    // The name holds an escape byte and a newline, which printed raw could change the terminal's
    // colours and split the message in two. The expected form keeps plain parts in '...' and
    // writes these bytes as $'\033' and $'\n', the first being 0x1B in octal.
    const std::string name = "disk\x1b[31m\n.d88";
    writeFileBytes((work.path() / name).string(), d88Of({dataDisk(sampleDataFiles())}));
    // Asking for image 3 of a disk file with one image brings up a message that names the file.
    const ProcessResult noImage = store({"-i", "3", "-o", "out.d88", name}, work.path());
    EXPECT_EQ(noImage.status, 1);
    EXPECT_EQ(noImage.err, "kestrel-store: 'disk'$'\\033''[31m'$'\\n''.d88' has no image 3: it holds 1\n");
    // The folder is empty, so the run ends with the message that names the folder, which needs the
    // same quoting.
    fs::create_directory(work.path() / "so\nngs");
    const ProcessResult stored = store({"-o", "out.d88", name, "so\nngs"}, work.path());
    EXPECT_EQ(stored.status, 1);
    EXPECT_EQ(stored.err,
              "kestrel-store: none of MUS01P ... MUS11P and MUS01F ... MUS11F is in 'so'$'\\n''ngs': nothing written\n");
#endif
}
