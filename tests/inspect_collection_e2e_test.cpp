// kestrel-inspect over a collection: several files in one call and the exit
// status they make, the checksums against ones worked out apart from the
// tool, what it says of files that are not D88, and the JSON document.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "testkit/d88_image_builder.h"
#include "testkit/kestrel_disks.h"
#include "tests/process_runner.h"
#include "tests/report_lines.h"

using namespace d88test;

namespace {

namespace fs = std::filesystem;

// Each test builds disk images in memory, puts them in a D88File, and passes the paths to the tool
// as a child process run from a ScratchDir. It then compares the exit status and both output
// streams with text worked out from the same inputs. The report is cut up by imageLines, which
// picks one image's lines, and linesStarting, which keeps those with a given prefix, so a
// comparison with a one-element vector also proves that the line appears once. The helpers here
// supply a disk with one bad sector, a file of plain text, and checksums computed by Python.
ImageBuilder flaggedDataDisk()
{
    ImageBuilder disk = dataDisk(sampleDataFiles());
    // This status is the one the tool is expected to name "data CRC error" in the JSON test. The
    // sector is looked up by dataFStart, so tests can find it again by the same track and r.
    disk.findSector(dataFStart)->status = 0xB0;
    return disk;
}

// The sentence is 50 bytes long, so 40 copies make 2000 bytes. That is longer than the 688-byte
// header of a D88 image, so the file has to be turned down for what it holds and not for being too
// short.
Bytes textFile()
{
    const std::string text = "Not a disk image at all, just some words of text.\n";
    Bytes bytes;
    for (int i = 0; i < 40; ++i) {
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    return bytes;
}

#ifndef _WIN32
// Python's zlib and hashlib, where there is a Python.
const char* const python = "/usr/bin/python3";

// "crc32 X, sha1 Y" of `size` bytes of a file from `offset` on, by Python.
std::string pythonChecksums(const std::string& path, std::int64_t offset, std::int64_t size)
{
    // With -c, argv[0] is "-c" itself, so the path is argv[1]. The %08x keeps leading zeros and
    // end='' leaves out the newline, so the output can be compared or joined into a report line as
    // it stands.
    const char* script =
        "import sys, zlib, hashlib\n"
        "data = open(sys.argv[1], 'rb').read()[int(sys.argv[2]):int(sys.argv[2]) + int(sys.argv[3])]\n"
        "print('crc32 %08x, sha1 %s' % (zlib.crc32(data), hashlib.sha1(data).hexdigest()), end='')\n";
    ScratchDir work;
    const ProcessResult result =
        runProcess(python, {"-c", script, path, std::to_string(offset), std::to_string(size)}, work.path());
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}
#endif

}  // namespace

TEST(InspectCollection, SeveralFilesEachReportedAndTheStatusRule)
{
    const D88File clean(d88Of({masterDisk(sampleProg(), sampleMasterFiles())}));
    const D88File flagged(d88Of({flaggedDataDisk()}));
    const D88File text(textFile());
    // A relative name, looked for in the scratch directory the tool runs in, where nothing has
    // created it.
    const std::string missing = "missing.d88";
    // One command line and its two statuses: `status` for the plain run, `statusWithCheck` for the
    // same files with --check.
    struct Case {
        const char* what;
        std::vector<std::string> files;
        int status;
        int statusWithCheck;
    };
    // Without --check, findings do not affect the status; only a file that cannot be read gives 1.
    // With --check, a flagged sector or a file that is not D88 gives 2. The last row has both a
    // missing file and a flagged one and expects 1, so the read failure outranks the finding. The
    // first row names one file twice and expects two reports, so repeats are not merged.
    const std::vector<Case> cases = {
        {"clean files", {clean.path(), clean.path()}, 0, 0},
        {"a flagged sector in the second", {clean.path(), flagged.path()}, 0, 2},
        {"a file that is not D88", {text.path(), clean.path()}, 0, 2},
        {"a missing file among them", {clean.path(), missing, flagged.path()}, 1, 1},
    };
    ScratchDir work;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult plain = runProcess(KESTREL_INSPECT_PATH, c.files, work.path());
        EXPECT_EQ(plain.status, c.status);
        std::vector<std::string> checkArgs{"--check"};
        checkArgs.insert(checkArgs.end(), c.files.begin(), c.files.end());
        const ProcessResult checked = runProcess(KESTREL_INSPECT_PATH, checkArgs, work.path());
        EXPECT_EQ(checked.status, c.statusWithCheck);
        // The option changes the status only: the report itself must be the same byte for byte.
        EXPECT_EQ(checked.out, plain.out);

        // Each file that could be read has its report, in order, under a
        // line naming it; the one that could not has its line on the
        // standard error.
        std::string named;
        std::string failures;
        for (const std::string& file : c.files) {
            if (file == missing) {
                // The reason comes from strerror, not a literal, since its wording differs between
                // platforms.
                failures += "kestrel-inspect: cannot read " + file + ": " + std::strerror(ENOENT) + "\n";
            } else {
                named += "file: " + file + "\n";
            }
        }
        std::string found;
        // After the first match the search is for "\nfile: ", so only a line that starts that way
        // counts. The match then lands on the newline, and the next statement steps over it. For
        // "file: a\n\nfile: b\n" the first match is at 0 and takes 8 characters; the next is at 8,
        // moves to 9 and takes "file: b\n"; the search from 9 finds nothing and the loop ends.
        for (std::size_t at = plain.out.find("file: "); at != std::string::npos; at = plain.out.find("\nfile: ", at)) {
            at += plain.out[at] == '\n' ? 1 : 0;
            found += plain.out.substr(at, plain.out.find('\n', at) + 1 - at);
        }
        EXPECT_EQ(found, named);
        // For the rows with no missing file this expects an empty standard error.
        EXPECT_EQ(plain.err, failures);
    }
}

TEST(InspectCollection, FilesThatAreNotD88SaySo)
{
    Bytes cutShort = dataDisk(sampleDataFiles()).build();
    // The cut takes bytes off the end only, so the header still records the full disk size, which
    // is now more than the file holds.
    cutShort.resize(200000);
    const D88File empty({});
    const D88File text(textFile());
    const D88File cut(cutShort);
    ScratchDir work;
    const ProcessResult result =
        runProcess(KESTREL_INSPECT_PATH, {"--check", empty.path(), text.path(), cut.path()}, work.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.out.find(empty.path() + ": not a D88 file: the file is empty\n"), std::string::npos);
    EXPECT_NE(result.out.find(text.path() + ": not a D88 file: "), std::string::npos);

    // A D88 file cut short: still D88, with a finding and no checksum of
    // its own for the image.
    const std::string report = result.out.substr(result.out.find("file: " + cut.path()));
    const std::vector<std::string> lines = imageLines(report, 0);
    // The full size is taken from a fresh build, as cutShort no longer has it. A disk of 300000
    // bytes, for example, would be said to run 100000 bytes past the end. The prefix stops before
    // the track list, which is left unchecked.
    const std::size_t diskSize = dataDisk(sampleDataFiles()).build().size();
    const std::string finding = "disk size " + std::to_string(diskSize) + " runs "
        + std::to_string(diskSize - 200000) + " bytes past the end of the 200000-byte file, cutting tracks ";
    EXPECT_EQ(linesStarting(lines, finding).size(), 1u) << report;
    EXPECT_EQ(linesStarting(lines, "no checksum of its own: its disk size runs past the end of the file; ").size(), 1u);
    EXPECT_EQ(report.find("not a D88 file"), std::string::npos);
    // The text file's one image is not read as a disk.
    const std::size_t textStart = result.out.find("file: " + text.path());
    // The text file stands between the other two, so its report has to end at the next heading, or
    // the cut file's lines would be searched with it.
    const std::string textReport = result.out.substr(textStart, result.out.find("\nfile: ", textStart) - textStart);
    const std::vector<std::string> textLines = imageLines(textReport, 0);
    EXPECT_EQ(linesStarting(textLines, "not a D88 image: ").size(), 1u) << textReport;
    EXPECT_EQ(linesStarting(textLines, "read ").size(), 0u);
    EXPECT_EQ(linesStarting(textLines, "check: not a D88 image").size(), 1u);
}

TEST(InspectCollection, ChecksumsMatchZlibAndHashlib)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs Python";
#else
    if (!fs::exists(python)) {
        GTEST_SKIP() << "no " << python;
    }
    // A master disk, then a data disk whose disk size runs past the end.
    const Bytes master = masterDisk(sampleProg(), sampleMasterFiles()).build();
    // The master image comes first and stays whole; the 5000 bytes are lost from the end of the
    // data disk alone. This gives one image with a checksum of its own and one without in the same
    // file.
    Bytes file = joinImages({master, dataDisk(sampleDataFiles()).build()});
    file.resize(file.size() - 5000);
    const D88File d88(file);
    ScratchDir work;
    const ProcessResult result = runProcess(KESTREL_INSPECT_PATH, {d88.path()}, work.path());
    ASSERT_EQ(result.status, 0) << result.err;
    const auto size = static_cast<std::int64_t>(file.size());
    const auto masterSize = static_cast<std::int64_t>(master.size());
    EXPECT_EQ(linesStarting(imageLines(result.out, 0), "crc32 "),
              std::vector<std::string>{pythonChecksums(d88.path(), 0, masterSize)});
    // The second image starts at masterSize, so the bytes left to it are size - masterSize: its
    // full size less 5000. The checksum covers just those bytes, and the line must say so.
    EXPECT_EQ(linesStarting(imageLines(result.out, 1), "no checksum of its own: "),
              std::vector<std::string>{"no checksum of its own: its disk size runs past the end of the file; "
                                       + pythonChecksums(d88.path(), masterSize, size - masterSize) + " of the "
                                       + std::to_string(size - masterSize)
                                       + " bytes from its offset to the end of the file"});

    // Each file's, over what kestrel-extract writes.
    const ProcessResult extracted = runProcess(KESTREL_EXTRACT_PATH, {d88.path()}, work.path());
    ASSERT_EQ(extracted.status, 0);
    // The master disk's files, then the data disk's.
    std::vector<std::string> lines = imageLines(result.out, 0);
    for (const std::string& line : imageLines(result.out, 1)) {
        lines.push_back(line);
    }
    int checked = 0;
    for (const std::string& name : work.entries()) {
        const std::string written = (work.path() / name).string();
        const auto length = static_cast<std::int64_t>(fs::file_size(written));
        // The lines of both images are searched together, so a name reported on both disks would
        // give two lines and fail. The colon after the name keeps a longer name with the same
        // beginning from matching.
        EXPECT_EQ(linesStarting(lines, "file " + name + ": crc32 "),
                  std::vector<std::string>{"file " + name + ": " + pythonChecksums(written, 0, length)});
        ++checked;
    }
    // The sum is 44, of which 1 + 10 + 11 = 22 are the master disk's, as the JSON test also
    // counts. Without it, the loop would pass if the extractor wrote nothing.
    EXPECT_EQ(checked, 1 + 10 + 11 + 11 + 11);
#endif
}

TEST(InspectCollection, JsonDocumentHoldsWhatTheReportSays)
{
    const D88File clean(d88Of({masterDisk(sampleProg(), sampleMasterFiles()), dataDisk(sampleDataFiles())}));
    const D88File flagged(d88Of({flaggedDataDisk()}));
    const D88File text(textFile());
    ScratchDir work;
    const ProcessResult result = runProcess(
        KESTREL_INSPECT_PATH, {"--json", "--check", clean.path(), flagged.path(), "missing.d88", text.path()},
        work.path());
    EXPECT_EQ(result.status, 1);
    // The last argument turns exceptions off: bad JSON gives a discarded value, which the next
    // line can report along with the output.
    const nlohmann::json document = nlohmann::json::parse(result.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << result.out;
    EXPECT_EQ(document["tool"], "kestrel-inspect");
    // The document carries the same status as the process. The missing file makes it 1, though the
    // flagged disk and the text file alone would make it 2 under --check.
    EXPECT_EQ(document["status"], 1);
    const nlohmann::json& files = document["files"];
    // This must stop the test on failure: entries 0 to 3 are indexed below, and indexing a const
    // JSON array past its end is undefined.
    ASSERT_EQ(files.size(), 4u);

    // The sound set: every image, file and checksum, as the text says.
    const nlohmann::json& set = files[0];
    EXPECT_EQ(set["path"], clean.path());
    EXPECT_EQ(set["size"], fs::file_size(clean.path()));
    EXPECT_EQ(set["d88"], true);
    EXPECT_EQ(set["error"], nullptr);
    ASSERT_EQ(set["images"].size(), 2u);
    const nlohmann::json& master = set["images"][0];
    EXPECT_EQ(master["name"], "KESTREL MASTER");
    EXPECT_EQ(master["name_hex"], "4b45535452454c204d4153544552");
    EXPECT_EQ(master["disk"], "master");
    EXPECT_EQ(master["d88"], true);
    EXPECT_EQ(master["verdict"], "clean");
    EXPECT_EQ(master["extractor"]["action"], "extract");
    EXPECT_EQ(master["checksums"]["scope"], "image");
    EXPECT_EQ(master["files"].size(), 1u + 10 + 11);
    EXPECT_EQ(master["reads"][0]["what"], "PROG");
    EXPECT_EQ(master["reads"][0]["bytes_read"], 18432);
    const ProcessResult textReport = runProcess(KESTREL_INSPECT_PATH, {clean.path()}, work.path());
    const std::vector<std::string> lines = imageLines(textReport.out, 0);
    // The text line is put together from the JSON fields, so the two forms of report are held to
    // each other and not to a stored checksum.
    EXPECT_EQ(linesStarting(lines, "crc32 "),
              std::vector<std::string>{"crc32 " + master["checksums"]["crc32"].get<std::string>() + ", sha1 "
                                       + master["checksums"]["sha1"].get<std::string>()});
    const nlohmann::json& prog = master["files"][0];
    EXPECT_EQ(prog["name"], "PROG");
    EXPECT_EQ(prog["region"], "PROG");
    EXPECT_EQ(prog["size"], 18432);
    EXPECT_EQ(master["files"][1]["name"], "MUS12P");
    EXPECT_EQ(master["files"][1]["region"], "P region");
    EXPECT_EQ(linesStarting(lines, "file PROG: crc32 "),
              std::vector<std::string>{"file PROG: crc32 " + prog["crc32"].get<std::string>() + ", sha1 "
                                       + prog["sha1"].get<std::string>()});

    // The flagged disk names its sector and the files it touches.
    const nlohmann::json& disk = files[1]["images"][0];
    EXPECT_EQ(disk["verdict"], "flagged");
    ASSERT_EQ(disk["flagged_sectors"].size(), 1u);
    EXPECT_EQ(disk["flagged_sectors"][0]["track"], dataFStart.track);
    EXPECT_EQ(disk["flagged_sectors"][0]["r"], dataFStart.r);
    EXPECT_EQ(disk["flagged_sectors"][0]["flags"], "data CRC error");
    EXPECT_FALSE(disk["flagged_files"].empty());

    // The missing file is its error.
    EXPECT_EQ(files[2]["path"], "missing.d88");
    // The path is left out of this message, as it has its own field; the text report puts it
    // between "cannot read" and the reason.
    EXPECT_EQ(files[2]["error"], std::string("cannot read: ") + std::strerror(ENOENT));

    // The text file is not D88.
    EXPECT_EQ(files[3]["d88"], false);
    EXPECT_TRUE(files[3]["not_d88_reason"].is_string());
    // The rejected file still has an entry in `images`, with a verdict of its own in place of
    // "clean" or "flagged".
    EXPECT_EQ(files[3]["images"][0]["d88"], false);
    EXPECT_EQ(files[3]["images"][0]["verdict"], "not-d88");

#ifndef _WIN32
    // Python's parser takes it too, errors and all.
    if (fs::exists(python)) {
        // The first argument after the script becomes $0, here the tool, and the rest follow as $1
        // to $3. A pipeline's status is that of its last command, so the tool's own nonzero status
        // is passed over and only the parser's verdict counts.
        const ProcessResult parsed = runProcess(
            "/bin/sh",
            {"-c", "\"$0\" --json --check \"$1\" missing.d88 \"$2\" | \"$3\" -m json.tool >/dev/null",
             KESTREL_INSPECT_PATH, flagged.path(), text.path(), python},
            work.path());
        EXPECT_EQ(parsed.status, 0) << parsed.err;
    }
#endif

    // A name in Shift_JIS is given decoded, beside its bytes.
    const D88File japanese(d88Of({labelledDisk("", "\x83\x4A\x83\x58 1", Layout::usedSectorsOnly)}));
    const ProcessResult named = runProcess(KESTREL_INSPECT_PATH, {"--json", japanese.path()}, work.path());
    const nlohmann::json namedDocument = nlohmann::json::parse(named.out, nullptr, false);
    ASSERT_FALSE(namedDocument.is_discarded());
    EXPECT_EQ(namedDocument["files"][0]["images"][0]["name"], "\xE3\x82\xAB\xE3\x82\xB9 1");
    EXPECT_EQ(namedDocument["files"][0]["images"][0]["name_hex"], "834a83582031");

    // A name field with no zero in its first 17 bytes: the name is its first
    // 16, in the document as in the text report.
    Bytes noZero = d88Of({labelledDisk("", "SIXTEEN BYTES 16", Layout::usedSectorsOnly)});
    // The label fills bytes 0 to 15, so byte 16 is where its ending zero would be. Overwriting it
    // with X leaves the name unended, and the X must not show in the name or its hex.
    noZero[16] = 'X';
    const D88File unended(noZero);
    const ProcessResult unendedJson = runProcess(KESTREL_INSPECT_PATH, {"--json", unended.path()}, work.path());
    const nlohmann::json unendedDocument = nlohmann::json::parse(unendedJson.out, nullptr, false);
    ASSERT_FALSE(unendedDocument.is_discarded());
    EXPECT_EQ(unendedDocument["files"][0]["images"][0]["name"], "SIXTEEN BYTES 16");
    EXPECT_EQ(unendedDocument["files"][0]["images"][0]["name_hex"], "5349585445454e204259544553203136");
    EXPECT_NE(runProcess(KESTREL_INSPECT_PATH, {unended.path()}, work.path()).out.find("name \"SIXTEEN BYTES 16\"\n"),
              std::string::npos);

    // With --sectors, the map of every track.
    const ProcessResult sectors =
        runProcess(KESTREL_INSPECT_PATH, {"--json", "--sectors", flagged.path()}, work.path());
    const nlohmann::json mapped = nlohmann::json::parse(sectors.out, nullptr, false);
    ASSERT_FALSE(mapped.is_discarded());
    const nlohmann::json& tracks = mapped["files"][0]["images"][0]["sectors"];
    ASSERT_EQ(tracks.size(), 80u);
    EXPECT_EQ(tracks[0]["records"].size(), 5u);
    // Sector numbers start at 1 and the records array at 0, so sector r is looked for at r - 1:
    // sector 1 is records[0].
    EXPECT_EQ(tracks[dataFStart.track]["records"][dataFStart.r - 1]["flags"], "data CRC error");
}

TEST(InspectCollection, StandardInputIsReadAsAFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "runs the tool through a POSIX shell";
#else
    const D88File disk(d88Of({masterDisk(sampleProg(), sampleMasterFiles()), flaggedDataDisk()}));
    ScratchDir work;
    const ProcessResult named = runProcess(KESTREL_INSPECT_PATH, {"--check", disk.path()}, work.path());
    // The tool is the last command in the pipeline, so the shell hands back its status, and it can
    // be compared with that of the run by name.
    const ProcessResult piped =
        runProcess("/bin/sh", {"-c", "cat \"$1\" | \"$0\" --check -", KESTREL_INSPECT_PATH, disk.path()}, work.path());
    EXPECT_EQ(piped.status, named.status);
    EXPECT_EQ(named.status, 2);
    EXPECT_EQ(piped.err, "");
    // The same report, under the name "-".
    const std::string firstLine = "file: " + disk.path() + "\n";
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix. It has to hold before the next line cuts that many characters off.
    ASSERT_EQ(named.out.rfind(firstLine, 0), 0u);
    EXPECT_EQ(piped.out, "file: -\n" + named.out.substr(firstLine.size()));

    // Once only.
    const ProcessResult twice = runProcess(KESTREL_INSPECT_PATH, {"-", "-"}, work.path());
    EXPECT_EQ(twice.status, 1);
    // Only the first line of the error is compared; what may follow it is left open.
    EXPECT_EQ(twice.err.substr(0, twice.err.find('\n')),
              "kestrel-inspect: the standard input ('-') can be read only once");
#endif
}

TEST(InspectCollection, EncodingShowsShiftJisNamesDecoded)
{
    const D88File disk(d88Of({labelledDisk("", "\x83\x4A\x83\x58 1", Layout::usedSectorsOnly)}));
    // The second byte of each katakana is also an ASCII letter: 4A is J and 58 is X. The quoted
    // form escapes only the 83 bytes, which gives \x83J\x83X.
    const std::string quoted = "name \"\\x83J\\x83X 1\"";
    struct Case {
        std::vector<std::string> options;
        std::string line;
    };
    // Decoding adds the name in brackets after the quoted form and does not replace it. Output to
    // a pipe stays undecoded under auto, whether that is the default or asked for, and the
    // option's value may follow an equals sign or be an argument of its own.
    const std::vector<Case> cases = {
        {{}, quoted},  // a pipe, by default
        {{"--encoding=shift_jis"}, quoted},
        {{"--encoding=utf-8"}, quoted + " (\xE3\x82\xAB\xE3\x82\xB9 1)"},
        {{"--encoding", "auto"}, quoted},
    };
    ScratchDir work;
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back(disk.path());
        const ProcessResult result = runProcess(KESTREL_INSPECT_PATH, args, work.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(linesStarting(imageLines(result.out, 0), "name "), std::vector<std::string>{c.line});
    }
#ifndef _WIN32
    // auto: decoded on a terminal whose locale is UTF-8 only.
    const std::string decoded = quoted + " (\xE3\x82\xAB\xE3\x82\xB9 1)";
    // LC_ALL overrides the other locale variables, so the result does not depend on the settings
    // of whoever runs the tests. Both runs are on a terminal, which leaves the locale as the only
    // difference between them.
    for (const auto& [locale, line] : {std::pair<std::string, std::string>{"LC_ALL=C.UTF-8", decoded},
                                       std::pair<std::string, std::string>{"LC_ALL=C", quoted}}) {
        SCOPED_TRACE(locale);
        const ProcessResult onTerminal =
            runOnTerminal(KESTREL_INSPECT_PATH, {disk.path()}, work.path(), TerminalStreams::output, {locale});
        EXPECT_EQ(onTerminal.status, 0);
        EXPECT_EQ(linesStarting(imageLines(onTerminal.out, 0), "name "), std::vector<std::string>{line});
    }
#endif
    // An unknown encoding is an error in the command line: it gives status 1 even though the disk
    // named after it can be read.
    const ProcessResult unknown = runProcess(KESTREL_INSPECT_PATH, {"--encoding=latin1", disk.path()}, work.path());
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err.substr(0, unknown.err.find('\n')),
              "kestrel-inspect: unknown encoding latin1: auto, shift_jis or utf-8");
}
