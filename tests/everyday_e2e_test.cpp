// kestrel-extract as a collector uses it day to day: an output folder,
// several D88 files in one call, names kept, a listing, the standard input,
// the messages' encoding, and the lines that explain a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testkit/d88_image_builder.h"
#include "testkit/kestrel_disks.h"
#include "tests/expected_output.h"
#include "tests/process_runner.h"

using namespace d88test;

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, Bytes>;

const std::string tool = KESTREL_EXTRACT_PATH;

// "DISK 1 (MASTER DISK) を認識しました.\n" and the others in UTF-8.
const std::string recognisedUtf8 = "\xe3\x82\x92\xe8\xaa\x8d\xe8\xad\x98\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x97\xe3\x81\x9f.\n";
// Has to stand below recognisedUtf8: strings of one source file are initialised from top to
// bottom.
const std::string masterMessageUtf8 = "DISK 1 (MASTER DISK) " + recognisedUtf8;
const std::string dataMessageUtf8 = "DISK 2 (DATA DISK) " + recognisedUtf8;
// "ファイルをオープンできません.\n"
const std::string cannotOpenUtf8 =
    "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe3\x82\xaa\xe3\x83\xbc\xe3\x83\x97\xe3\x83\xb3"
    "\xe3\x81\xa7\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93.\n";

// The 22 names in the order in which the tool reports them, since cutting() turns this list into
// expected output. PROG is element 0 and MUS12P element 1, which the test of -n counts on.
std::vector<std::string> masterNames()
{
    std::vector<std::string> names{"PROG"};
    for (const std::string& name : musNames(12, 10, 'P')) {
        names.push_back(name);
    }
    for (const std::string& name : musNames(12, 11, 'F')) {
        names.push_back(name);
    }
    return names;
}

// Another 22 names, all P forms before the F forms, as the tool cuts them.
std::vector<std::string> dataNames()
{
    std::vector<std::string> names = musNames(1, 11, 'P');
    for (const std::string& name : musNames(1, 11, 'F')) {
        names.push_back(name);
    }
    return names;
}

Bytes masterOnly()
{
    return d88Of({masterDisk(sampleProg(), sampleMasterFiles())});
}

Bytes dataOnly()
{
    return d88Of({dataDisk(sampleDataFiles())});
}

// The master disk is image 0 and the data disk image 1; the expected listing names them by these
// numbers.
Bytes wholeSet()
{
    return d88Of({masterDisk(sampleProg(), sampleMasterFiles()), dataDisk(sampleDataFiles())});
}

// Every regular file under `folder`, by its path from there ("set/PROG").
Files filesUnder(const fs::path& folder)
{
    Files files;
    // A folder that was never made counts as one without files, so a test can ask about it without
    // checking first.
    if (!fs::exists(folder)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            // generic_string() puts '/' between the parts on Windows too, so that the keys match
            // those inFolder makes.
            files[fs::relative(entry.path(), folder).generic_string()] = readFileBytes(entry.path().string());
        }
    }
    return files;
}

// What the bare form writes for `d88`, in a folder of its own.
Files bareRunFiles(const Bytes& d88)
{
    // The expected files come from the tool itself. Tests that use them check that another form of
    // the command gives the same files, not that the bytes are the ones put on the disk.
    const D88File file(d88);
    ScratchDir work;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(runProcess(tool, {file.path()}, work.path()).status, 0);
    return filesUnder(work.path());
}

// Puts the folder before each name: "PROG" in "set" becomes "set/PROG", as filesUnder gives it.
Files inFolder(const std::string& folder, const Files& files)
{
    Files moved;
    for (const auto& [name, bytes] : files) {
        moved[folder + "/" + name] = bytes;
    }
    return moved;
}

void writeFileIn(const fs::path& folder, const std::string& name, const Bytes& bytes)
{
    fs::create_directories(folder);
    writeFileBytes((folder / name).string(), bytes);
}

ProcessResult runShell(const std::string& script, const std::vector<std::string>& args, const fs::path& workDir)
{
    // The word after the script becomes $0, so scripts start the tool as "$0" and find the
    // arguments from $1 on. No path is pasted into the script, which spares it any quoting.
    std::vector<std::string> all{"-c", script, tool};
    all.insert(all.end(), args.begin(), args.end());
    return runProcess("/bin/sh", all, workDir);
}

}  // namespace

// ---------------------------------------------------------------------------
// The command line

TEST(Everyday, CommandLinesThatCannotBeUsedSayWhatIsWrong)
{
    // A sound D88 file, so that only the command line can be what fails.
    const D88File set(wholeSet());
    struct Case {
        std::vector<std::string> args;
        std::string why;
    };
    // Options may be joined: in "-nx" the n is accepted and only x is reported. An option that
    // takes a value fails when it comes last, and "--" alone names no file.
    const std::vector<Case> cases = {
        {{"--helpp"}, "unknown option '--helpp'"},
        {{"-x", set.path()}, "unknown option '-x'"},
        {{"-nx", set.path()}, "unknown option '-x'"},
        {{"--list=yes", set.path()}, "option '--list' takes no value"},
        {{set.path(), "-C"}, "option '-C' needs a value"},
        {{set.path(), "--directory"}, "option '--directory' needs a value"},
        {{"--encoding=latin1", set.path()}, "unknown encoding 'latin1': auto, shift_jis or utf-8"},
        {{"-n"}, "no D88 file given"},
        {{"-C", "out", "--"}, "no D88 file given"},
        {{"--", "-", "-"}, "the standard input ('-') can be read only once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ScratchDir work;
        // "./kx" is the name the tool is started by. The usage line repeats it, while messages
        // keep the fixed prefix "kestrel-extract".
        const ProcessResult result = runProcess(tool, "./kx", c.args, work.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "kestrel-extract: " + c.why + "\nUsage: ./kx [d88file]\nTry 'kestrel-extract --help'.\n");
        // The command line is judged as a whole before anything is written, even where a usable
        // D88 file stands before the bad option.
        EXPECT_TRUE(work.entries().empty());
    }
}

TEST(Everyday, HelpAndVersionAnywhereOnTheLine)
{
    const D88File set(wholeSet());
    ScratchDir work;
    // The first element spells out its type, from which the other two braces take theirs. "--he"
    // shows that a long option may be shortened.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help", set.path()}, {set.path(), "-n", "--help"}, {"--he"}}) {
        const ProcessResult help = runProcess(tool, "./kx", args, work.path());
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        // rfind with position 0 can match at the very start only, so this asks whether the text
        // begins with the usage line.
        EXPECT_EQ(help.out.rfind("Usage: ./kx [d88file]\n", 0), 0u) << help.out;
        for (const char* option : {"--directory=DIR", "--no-clobber", "--list", "--encoding=", "-C out *.d88"}) {
            EXPECT_NE(help.out.find(option), std::string::npos) << option;
        }
    }
    // The D88 file before --version is not read: the version is all that comes out, and the folder
    // stays empty.
    const ProcessResult version = runProcess(tool, {set.path(), "--version"}, work.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("kestrel-extract ") + KESTREL_VERSION + "\n");
    EXPECT_TRUE(work.entries().empty());
}

// A lone argument that starts with '-' is an option; a D88 file of such a
// name is reached through a path or after "--".
TEST(Everyday, FileNamedLikeAnOptionComesAfterTheDoubleDash)
{
    ScratchDir work;
    writeFileBytes((work.path() / "-n.d88").string(), masterOnly());
    // Read as joined options: the n is a known one, the '.' after it is not, so the message names
    // '-.' and not the whole word.
    const ProcessResult lone = runProcess(tool, {"-n.d88"}, work.path());
    EXPECT_EQ(lone.status, 1);
    EXPECT_EQ(lone.err.rfind("kestrel-extract: unknown option '-.'", 0), 0u) << lone.err;

    ScratchDir out;
    // The same name after "--" is a file. The output goes to a second folder, since the first
    // holds the D88 file itself and would not compare equal.
    const ProcessResult result = runProcess(tool, {"-C", out.path().string(), "--", "-n.d88"}, work.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, masterMessage + cutting(masterNames()));
    EXPECT_EQ(filesUnder(out.path()), bareRunFiles(masterOnly()));
}

// ---------------------------------------------------------------------------
// -C: the output folder

TEST(Everyday, OutputFolderIsMadeWithItsParents)
{
    const D88File set(wholeSet());
    const Files expected = bareRunFiles(wholeSet());
    // 22 files from each disk. ASSERT ends the test here, or an empty set of expected files could
    // match runs that write nothing.
    ASSERT_EQ(expected.size(), 44u);
    // The value may follow as a word of its own, be joined to the short option or come after '=';
    // the option may stand behind the file, and a trailing slash changes nothing.
    const std::vector<std::vector<std::string>> forms = {
        {"-C", "new", set.path()},
        {"-Cnew", set.path()},
        {"--directory=new", set.path()},
        {set.path(), "--directory", "new/"},
        {"-C", "a/b/c", set.path()},
    };
    for (const std::vector<std::string>& args : forms) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        ScratchDir work;
        const ProcessResult result = runProcess(tool, args, work.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, masterMessage + cutting(masterNames()) + dataMessage + cutting(dataNames()));
        // args[1] is the bare folder name in some of the forms only, so the one with parents is
        // picked out and the rest go to "new".
        const std::string folder = args[1] == "a/b/c" ? "a/b/c" : "new";
        // Looks through the whole working folder, so that a file written beside the output folder
        // would show as well.
        EXPECT_EQ(filesUnder(work.path()), inFolder(folder, expected));
    }
}

TEST(Everyday, OutputFolderThatCannotBeMadeStopsTheRunFirst)
{
    const D88File set(wholeSet());
    ScratchDir work;
    // A plain file where the folder should be: it can neither serve as the folder nor have one
    // made in it, and both cases give ENOTDIR.
    writeFileBytes((work.path() / "taken").string(), {1, 2, 3});
    struct Case {
        std::string folder;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"taken", "kestrel-extract: cannot make the folder taken: " + std::string(std::strerror(ENOTDIR)) + "\n"},
        {"taken/sub", "kestrel-extract: cannot make the folder taken/sub: " + std::string(std::strerror(ENOTDIR)) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // The D88 file is given twice, yet one message is expected and no "reading" line: the
        // folder is tried before the first file is opened.
        const ProcessResult result = runProcess(tool, {"-C", c.folder, set.path(), set.path()}, work.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(work.entries(), std::vector<std::string>{"taken"});
    }
}

// A folder the tool cannot write into: one line for the folder, not one
// for each file, and status 1.
TEST(Everyday, ReadOnlyOutputFolderIsOneLine)
{
#ifdef _WIN32
    GTEST_SKIP() << "runs the tool as another user, by POSIX permissions";
#endif
    ScratchDir disks;
    const std::string disk = (disks.path() / "set.d88").string();
    writeFileBytes(disk, wholeSet());
    ScratchDir work;
    fs::create_directory(work.path() / "ro");
    // Scratch folders are open to their owner only, so the other user needs leave to enter them
    // and to read the disk; otherwise the run would fail before it came to the folder in question.
    const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                          | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(disks.path(), readable);
    fs::permissions(work.path(), readable);
    // No one has the right to write here, the owner included.
    fs::permissions(work.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                                            | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(disk, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // The tool is copied into a folder the other user can enter, as its own place may be closed to
    // that user.
    const fs::path copy = disks.path() / "kestrel-extract";
    fs::copy_file(tool, copy);
    RunOptions asAnotherUser;
    // A test run as root would write into "ro" whatever its permissions say, so the tool has to
    // run as someone else.
    asAnotherUser.unprivileged = true;
    const ProcessResult result = runProcess(copy.string(), {"-C", "ro", disk}, work.path(), asAnotherUser);
    EXPECT_EQ(result.status, 1);
    // PROG is announced before its write fails; no later name follows, from either disk.
    EXPECT_EQ(result.out, masterMessage + cutting({"PROG"}));
    EXPECT_EQ(result.err, "kestrel-extract: cannot write into ro: " + std::string(std::strerror(EACCES))
                              + "; nothing more is written there\n");
    EXPECT_TRUE(filesUnder(work.path()).empty());
}

// ---------------------------------------------------------------------------
// Several D88 files

TEST(Everyday, SeveralFilesEachGoIntoAFolderOfTheirOwn)
{
    ScratchDir disks;
    // The folder's name is the file's name without its directory and last extension: "a/set A.d88"
    // gives "set A", "data.disk.d88" gives "data.disk", and "master" stays as it is.
    writeFileIn(disks.path() / "a", "set A.d88", wholeSet());
    writeFileIn(disks.path(), "data.disk.d88", dataOnly());
    writeFileIn(disks.path(), "master", masterOnly());
    ScratchDir work;
    // Run from the disks' folder, so that two of the files are given by relative paths and one by
    // its full path; the "reading" lines repeat them as given.
    const ProcessResult result = runProcess(
        tool, {"-C", "out", "a/set A.d88", "data.disk.d88", (disks.path() / "master").string()}, disks.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "reading a/set A.d88 into out/set A/\n" + masterMessage + cutting(masterNames())
                              + dataMessage + cutting(dataNames()) + "reading data.disk.d88 into out/data.disk/\n"
                              + dataMessage + cutting(dataNames()) + "reading " + (disks.path() / "master").string()
                              + " into out/master/\n" + masterMessage + cutting(masterNames()));
    Files expected = inFolder("set A", bareRunFiles(wholeSet()));
    // Merging cannot overwrite an entry, as each file's names carry a different folder in front.
    for (const auto& [name, bytes] : inFolder("data.disk", bareRunFiles(dataOnly()))) {
        expected[name] = bytes;
    }
    for (const auto& [name, bytes] : inFolder("master", bareRunFiles(masterOnly()))) {
        expected[name] = bytes;
    }
    EXPECT_EQ(filesUnder(disks.path() / "out"), expected);
}

// Each file is a run of its own: a data disk in the second file is cut
// although the first had one, a failing file stops nothing, and two files
// that would share a folder are not both read.
TEST(Everyday, SeveralFilesFailOneByOne)
{
    ScratchDir work;
    // x/set.d88 and y/set.d88 would both go into "set". The first one given gets the folder.
    writeFileIn(work.path() / "x", "set.d88", wholeSet());
    writeFileIn(work.path() / "y", "set.d88", dataOnly());
    writeFileIn(work.path(), "data.d88", dataOnly());
    const ProcessResult result =
        runProcess(tool, {"x/set.d88", "missing.d88", "y/set.d88", "data.d88"}, work.path());
    // One failure is enough for status 1, although two of the four files were cut in full.
    EXPECT_EQ(result.status, 1);
    // The "reading" line comes out before a file is tried, so the two that fail have theirs as
    // well, with nothing after it.
    EXPECT_EQ(result.out, "reading x/set.d88 into set/\n" + masterMessage + cutting(masterNames()) + dataMessage
                              + cutting(dataNames()) + "reading missing.d88 into missing/\n"
                              + "reading y/set.d88 into set/\n" + "reading data.d88 into data/\n" + dataMessage
                              + cutting(dataNames()));
    EXPECT_EQ(result.err, cannotOpen + "kestrel-extract: missing.d88: " + std::strerror(ENOENT) + "\n"
                              + "kestrel-extract: y/set.d88: not read: its files would go into set/, as those of "
                                "x/set.d88 do\n");
    Files expected = inFolder("set", bareRunFiles(wholeSet()));
    for (const auto& [name, bytes] : inFolder("data", bareRunFiles(dataOnly()))) {
        expected[name] = bytes;
    }
    const Files left = filesUnder(work.path());
    // The working folder also holds the D88 files, so the expected files are looked up one by one
    // instead of comparing the whole maps.
    for (const auto& [name, bytes] : expected) {
        EXPECT_TRUE(left.count(name) == 1 && left.at(name) == bytes) << name;
    }
    // A file that cannot be opened leaves no empty folder behind.
    EXPECT_FALSE(fs::exists(work.path() / "missing"));
}

// Two names of one folder are one folder: here through a link, as on a file
// system that ignores case "Set" and "set" would be.
TEST(Everyday, SeveralFilesNeverShareAFolderByAnotherName)
{
    ScratchDir work;
    writeFileIn(work.path(), "set.d88", dataOnly());
    writeFileIn(work.path(), "alias.d88", masterOnly());
    // The real folder is there before the run, as a link to it has to lead somewhere for the two
    // names to be one folder.
    fs::create_directories(work.path() / "out" / "set");
    std::error_code noLinks;
    // The link's target is read from the link's own place, so "set" means out/set.
    fs::create_directory_symlink("set", work.path() / "out" / "alias", noLinks);
    if (noLinks) {
        GTEST_SKIP() << "no links to folders here: " << noLinks.message();
    }
    const ProcessResult result = runProcess(tool, {"-C", "out", "set.d88", "alias.d88"}, work.path());
    EXPECT_EQ(result.status, 1);
    // alias.d88 is announced under its own folder name; only then is that found to be the folder
    // set.d88 has used.
    EXPECT_EQ(result.out, "reading set.d88 into out/set/\n" + dataMessage + cutting(dataNames())
                              + "reading alias.d88 into out/alias/\n");
    EXPECT_EQ(result.err, "kestrel-extract: alias.d88: not read: its files would go into out/alias/, as those of "
                          "set.d88 do\n");
    // Only the data disk's files are there: not one of the master's came in through the link.
    EXPECT_EQ(filesUnder(work.path() / "out" / "set"), bareRunFiles(dataOnly()));
}

// ---------------------------------------------------------------------------
// -n: names that exist are kept

TEST(Everyday, NoClobberKeepsWhateverHasTheName)
{
    ScratchDir work;
    const D88File set(masterOnly());
    const Bytes mine = {'m', 'i', 'n', 'e'};
    // Three kinds of thing hold a name: a file, a folder and a link that leads nowhere. The link
    // is the hard one, since a check that follows it finds nothing and would take the name for
    // free.
    writeFileBytes((work.path() / "PROG").string(), mine);
    fs::create_directory(work.path() / "MUS12P");
    bool links = true;
    std::error_code noLinks;
    fs::create_symlink("nowhere", work.path() / "MUS22F", noLinks);
    if (noLinks) {
        links = false;  // Windows without the right to make links
    }
    const ProcessResult result = runProcess(tool, {"-n", set.path()}, work.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // PROG and MUS12P are the first two names, so the loop below starts at 2. MUS22F is kept only
    // where the link could be made; otherwise it is cut like the rest.
    std::string out = masterMessage + "keeping ... PROG: it exists\nkeeping ... MUS12P: it exists\n";
    std::vector<std::string> names = masterNames();
    for (std::size_t k = 2; k < names.size(); ++k) {
        out += links && names[k] == "MUS22F" ? "keeping ... MUS22F: it exists\n" : cutting({names[k]});
    }
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(readFileBytes((work.path() / "PROG").string()), mine);
    EXPECT_TRUE(fs::is_directory(work.path() / "MUS12P"));
    if (links) {
        // symlink_status looks at the link itself; status would follow it and report that nothing
        // is there.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(work.path() / "MUS22F")));
    }
    const Files expected = bareRunFiles(masterOnly());
    EXPECT_EQ(readFileBytes((work.path() / "MUS13P").string()), expected.at("MUS13P"));
    // Nothing is left behind but the files.
    EXPECT_EQ(work.entries().size(), names.size());
}

// ---------------------------------------------------------------------------
// -l: the listing

TEST(Everyday, ListingWritesNothingAndGivesEachFilesSize)
{
    ScratchDir work;
    const D88File set(wholeSet());
    const Files expected = bareRunFiles(wholeSet());
    // -C is given so that the empty folder checked below also shows that "never" was not made.
    const ProcessResult result = runProcess(tool, {"-l", "-C", "never", set.path()}, work.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    std::string out = masterMessage;
    for (const std::string& name : masterNames()) {
        // The sizes come from files really written, so the listing is held to what a run gives.
        out += "image 0, master disk: " + name + ", " + std::to_string(expected.at(name).size()) + " bytes\n";
    }
    out += dataMessage;
    for (const std::string& name : dataNames()) {
        out += "image 1, data disk: " + name + ", " + std::to_string(expected.at(name).size()) + " bytes\n";
    }
    EXPECT_EQ(result.out, out);
    EXPECT_TRUE(work.entries().empty());

    // With -n, a name that exists is one the run would keep.
    writeFileBytes((work.path() / "MUS05F").string(), {1});
    const ProcessResult kept = runProcess(tool, {"-ln", set.path()}, work.path());
    EXPECT_EQ(kept.status, 0);
    const std::string listed = "image 1, data disk: MUS05F, " + std::to_string(expected.at("MUS05F").size()) + " bytes\n";
    // If the line were not there, find would give npos and replace would throw; ASSERT ends the
    // test before that.
    ASSERT_NE(out.find(listed), std::string::npos);
    // replace changes `out` itself, which is not used again after this.
    EXPECT_EQ(kept.out, out.replace(out.find(listed), listed.size(), "keeping ... MUS05F: it exists\n"));
    EXPECT_EQ(work.entries(), std::vector<std::string>{"MUS05F"});

    // A second master disk finds its names taken by the first one's files,
    // in the listing as in the run.
    ScratchDir fresh;
    // Nothing is on the disk here, so the listing has to remember which names the first image
    // would have written.
    const D88File twoMasters(d88Of({masterDisk(sampleProg(), sampleMasterFiles()), masterDisk(sampleProg(), sampleMasterFiles())}));
    std::string twice = masterMessage;
    for (const std::string& name : masterNames()) {
        twice += "image 0, master disk: " + name + ", " + std::to_string(expected.at(name).size()) + " bytes\n";
    }
    twice += masterMessage;
    for (const std::string& name : masterNames()) {
        twice += "keeping ... " + name + ": it exists\n";
    }
    EXPECT_EQ(runProcess(tool, {"-ln", twoMasters.path()}, fresh.path()).out, twice);
    EXPECT_TRUE(fresh.entries().empty());
}

// ---------------------------------------------------------------------------
// '-': the standard input

TEST(Everyday, StandardInputGivesTheSameFilesAsTheFile)
{
    const D88File set(wholeSet());
    const Files expected = bareRunFiles(wholeSet());
    {
        ScratchDir work;
        RunOptions fromFile;
        // A regular file as standard input, in which the tool can seek, unlike the pipe further
        // down.
        fromFile.standardInput = set.path();
        const ProcessResult result = runProcess(tool, {"-C", "out", "-"}, work.path(), fromFile);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, masterMessage + cutting(masterNames()) + dataMessage + cutting(dataNames()));
        EXPECT_EQ(filesUnder(work.path() / "out"), expected);
    }
#ifdef _WIN32
    // Comes after the first block, so Windows still checks that much before the test is marked as
    // skipped.
    GTEST_SKIP() << "the rest pipes into the tool by a POSIX shell";
#endif
    {
        ScratchDir work;
        // exec puts the tool in the shell's place; the status is the tool's, as the last command
        // of the pipe.
        const ProcessResult result = runShell("cat \"$1\" | exec \"$0\" -", {set.path()}, work.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, masterMessage + cutting(masterNames()) + dataMessage + cutting(dataNames()));
        EXPECT_EQ(filesUnder(work.path()), expected);
    }
    {
        // Among several files, into "stdin".
        ScratchDir work;
        const ProcessResult result =
            runShell("exec \"$0\" -C out \"$1\" - < \"$1\"", {set.path()}, work.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        // The file on standard input has no name, so its folder is "stdin"; the other is "disks"
        // because D88File calls its file disks.d88.
        EXPECT_EQ(filesUnder(work.path() / "out" / "stdin"), expected);
        EXPECT_EQ(filesUnder(work.path() / "out" / "disks"), expected);
    }
    {
        // A pipe given by its path still cannot be opened, and now says why.
        ScratchDir work;
        // /dev/stdin is an ordinary path to the tool and is not copied to a temporary file as '-'
        // is, so the pipe behind it fails for want of seeking.
        const ProcessResult result =
            runShell("cat \"$1\" | exec \"$0\" -C out /dev/stdin", {set.path()}, work.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, cannotOpen + "kestrel-extract: /dev/stdin: cannot seek: it is a pipe\n");
        EXPECT_TRUE(filesUnder(work.path()).empty());
    }
    {
        ScratchDir work;
        const ProcessResult result = runShell("exec \"$0\" - < /dev/null", {}, work.path());
        // An empty input is no failure: status 0, and a line that says why there are no files.
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "kestrel-extract: (standard input): no disk of the KESTREL set: the file is empty\n");
    }
    {
        // A closed standard input is no empty file.
        ScratchDir work;
        // "<&-" starts the tool with descriptor 0 closed, so reading it gives EBADF. That must not
        // pass for an empty input, which would end with status 0.
        const ProcessResult result = runShell("exec \"$0\" - <&-", {}, work.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, cannotOpen + "kestrel-extract: (standard input): cannot copy it to a temporary file: "
                                  + std::strerror(EBADF) + "\n");
    }
}

// ---------------------------------------------------------------------------
// --encoding, and what a terminal gets

TEST(Everyday, EncodingOfTheMessages)
{
    const D88File set(masterOnly());
    ScratchDir elsewhere;
    // Named in a folder that lasts for the whole test but never written to, so the file is sure to
    // be missing.
    const std::string missing = (elsewhere.path() / "missing.d88").string();
    struct Case {
        const char* encoding;
        std::string announced;
        std::string cannotOpenLine;
    };
    // Names are taken in either case, and UTF-8 without its hyphen. The output here goes to no
    // terminal, and "auto" then means Shift_JIS.
    const std::vector<Case> cases = {
        {"--encoding=utf-8", masterMessageUtf8, cannotOpenUtf8},
        {"--encoding=UTF8", masterMessageUtf8, cannotOpenUtf8},
        {"--encoding=shift_jis", masterMessage, cannotOpen},
        {"--encoding=auto", masterMessage, cannotOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        ScratchDir work;
        const ProcessResult result = runProcess(tool, {c.encoding, set.path()}, work.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, c.announced + cutting(masterNames()));
        const ProcessResult failed = runProcess(tool, {c.encoding, missing}, work.path());
        // The reason stands there for each encoding, as a run with any option explains itself.
        EXPECT_EQ(failed.err, c.cannotOpenLine + "kestrel-extract: " + missing + ": " + std::strerror(ENOENT) + "\n");
    }
}

TEST(Everyday, TerminalGetsItsLocalesEncodingAndTheReasons)
{
#ifdef _WIN32
    GTEST_SKIP() << "pseudo-terminals are POSIX's";
#endif
    const D88File set(masterOnly());
    ScratchDir elsewhere;
    const std::string missing = (elsewhere.path() / "missing.d88").string();
    const std::string reason = "kestrel-extract: " + missing + ": " + std::strerror(ENOENT) + "\n";
    struct Case {
        const char* locale;
        std::vector<std::string> extra;
        std::string announced;
        std::string cannotOpenLine;
    };
    // LC_ALL and LANG each suffice to choose UTF-8, and --encoding wins over the locale in both
    // directions.
    const std::vector<Case> cases = {
        {"LC_ALL=C.UTF-8", {}, masterMessageUtf8, cannotOpenUtf8},
        {"LANG=C.UTF-8", {}, masterMessageUtf8, cannotOpenUtf8},
        {"LC_ALL=C", {}, masterMessage, cannotOpen},
        {"LC_ALL=C.UTF-8", {"--encoding=shift_jis"}, masterMessage, cannotOpen},
        {"LC_ALL=C", {"--encoding=utf-8"}, masterMessageUtf8, cannotOpenUtf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        ScratchDir work;
        std::vector<std::string> args = c.extra;
        args.push_back(set.path());
        // Only standard output is on the terminal here, which is enough for UTF-8; the run further
        // down has standard error there instead.
        const ProcessResult onTerminal = runOnTerminal(tool, args, work.path(), TerminalStreams::output, {c.locale});
        EXPECT_EQ(onTerminal.status, 0);
        EXPECT_EQ(onTerminal.out, c.announced + cutting(masterNames()));
        // The path was put in last, so this swaps the file and keeps any option before it.
        args.back() = missing;
        const ProcessResult failed = runOnTerminal(tool, args, work.path(), TerminalStreams::error, {c.locale});
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(failed.err, c.cannotOpenLine + reason);
    }
    // Each stream for itself: standard output to a file stays Shift_JIS
    // while standard error on the terminal speaks UTF-8.
    ScratchDir work;
    const ProcessResult split =
        runOnTerminal(tool, {"-C", "out", set.path(), missing}, work.path(), TerminalStreams::error, {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(split.status, 1);
    // The Shift_JIS message itself begins with "DISK 1", so both searches must stop at the same
    // place. Were the text in UTF-8, only the second would find anything.
    EXPECT_EQ(split.out.find(masterMessage), split.out.find("DISK 1")) << split.out;
    EXPECT_EQ(split.err, cannotOpenUtf8 + reason);
}

// The bare form to files and pipes says no more than it always has; the
// same run on a terminal, or in any other form, says why.
TEST(Everyday, ExplainingLinesOnlyWhereTheyBelong)
{
    ScratchDir elsewhere;
    const std::string missing = (elsewhere.path() / "missing.d88").string();
    const D88File empty(Bytes{});
    // 100 bytes fall short of the 688 of one image header, whereas the 5000 of the next file are
    // enough to be read as an image.
    const D88File shortFile(Bytes(100, 0x41));
    const D88File noise(Bytes(5000, 0x41));
    const D88File other(d88Of({labelledDisk("'OTHER' a disk of some other software     ", "OTHER")}));
    // Both disks carry files with the same names, so those of the user disk, image 1, are passed
    // over once the data disk's have been cut.
    const D88File dataThenUser(d88Of({dataDisk(sampleDataFiles()), dataDisk(sampleDataFiles(), userLabelText)}));
    // The hint's name is one word of the command to paste.
    const std::string spaced = (elsewhere.path() / "other disk & co.d88").string();
    // The space and the '&' would break up the command the hint offers, so the path is expected in
    // quotes there; in the message itself it stands bare.
    writeFileBytes(spaced, d88Of({labelledDisk("'OTHER' a disk of some other software     ", "OTHER")}));
#ifdef _WIN32
    const std::string spacedWord = "\"" + spaced + "\"";
#else
    const std::string spacedWord = "'" + spaced + "'";
#endif
    // Each case is run in up to three ways: bare on pipes, with an option, and bare on a terminal.
    // The last two share their expected text, and the status is the same for all.
    struct Case {
        const char* what;
        std::string path;
        int status;
        std::string bareOut;
        std::string bareErr;
        std::string explainedOut;
        std::string explainedErr;
    };
    const std::vector<Case> cases = {
        {"missing", missing, 1, "", cannotOpen, "",
         cannotOpen + "kestrel-extract: " + missing + ": " + std::strerror(ENOENT) + "\n"},
        {"a folder", elsewhere.path().string(), 1, "", cannotOpen, "",
         cannotOpen + "kestrel-extract: " + elsewhere.path().string() + ": " + std::strerror(folderAsFileError) + "\n"},
        {"empty", empty.path(), 0, "", "", "",
         "kestrel-extract: " + empty.path() + ": no disk of the KESTREL set: the file is empty\n"},
        {"short", shortFile.path(), 0, "", "", "",
         "kestrel-extract: " + shortFile.path()
             + ": no disk of the KESTREL set: its 100 bytes are fewer than one D88 image header (688 bytes)\n"},
        {"other software", other.path(), 0, "", "", "",
         "kestrel-extract: " + other.path() + ": no disk of the KESTREL set among its 1 D88 image; kestrel-inspect "
             + other.path() + " tells more\n"},
        {"a name a shell would split", spaced, 0, "", "", "",
         "kestrel-extract: " + spaced + ": no disk of the KESTREL set among its 1 D88 image; kestrel-inspect "
             + spacedWord + " tells more\n"},
        {"no D88 file at all", noise.path(), 0, "", "", "",
         "kestrel-extract: " + noise.path() + ": no disk of the KESTREL set among its 1 D88 image, and it does not "
             "look like a D88 file: its one image has a header no D88 writer makes; kestrel-inspect " + noise.path()
             + " tells more\n"},
        {"a user disk passed over", dataThenUser.path(), 0, dataMessage + cutting(dataNames()) + userMessage, "",
         dataMessage + cutting(dataNames()) + userMessage + "image 1: its files are not cut: those of image 0 were\n",
         ""},
#ifndef _WIN32
        // Devices, whose size is 0 whatever they read as: /dev/zero gives
        // 64 images of headers at offset 0.
        {"a device that reads as empty", "/dev/null", 0, "", "", "",
         "kestrel-extract: /dev/null: no disk of the KESTREL set: the file is empty\n"},
        {"a device that reads zeros", "/dev/zero", 0, "", "", "",
         "kestrel-extract: /dev/zero: no disk of the KESTREL set among its 64 D88 images; kestrel-inspect /dev/zero"
         " tells more\n"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            ScratchDir work;
            // One path and no option, with neither stream on a terminal: the form that keeps quiet
            // about its reasons.
            const ProcessResult bare = runProcess(tool, {c.path}, work.path());
            EXPECT_EQ(bare.status, c.status);
            EXPECT_EQ(bare.out, c.bareOut);
            EXPECT_EQ(bare.err, c.bareErr);
        }
        {
            // Any option makes a run explain itself.
            ScratchDir work;
            // This option asks for the encoding the output has anyway, so that the explaining
            // lines are all it changes.
            const ProcessResult withOption = runProcess(tool, {"--encoding=shift_jis", c.path}, work.path());
            EXPECT_EQ(withOption.status, c.status);
            EXPECT_EQ(withOption.out, c.explainedOut);
            EXPECT_EQ(withOption.err, c.explainedErr);
        }
#ifndef _WIN32
        {
            ScratchDir work;
            // LC_ALL=C keeps the messages in Shift_JIS on the terminal too, so the expected text
            // of the other runs can serve here.
            const ProcessResult onTerminal =
                runOnTerminal(tool, {c.path}, work.path(), TerminalStreams::both, {"LC_ALL=C"});
            EXPECT_EQ(onTerminal.status, c.status);
            // Both streams on one terminal: the standard output's lines come first.
            EXPECT_EQ(onTerminal.out, c.explainedOut + c.explainedErr);
        }
#endif
    }
}

// What is doubtful in a file's bytes, or stops a plan, is said where the
// standard error explains, and nowhere in the bare form on a pipe; the
// files and the status are the same either way.
TEST(Everyday, WarningsOnDoubtfulBytesAndTheRegionThatStopsAPlan)
{
    // PROG's second sector missing: 1,024 of its 18,432 bytes are read.
    const ImageBuilder shortProg =
        withoutSectors(masterDisk(sampleProg(), sampleMasterFiles()), {sectorRun(progStart, 2)[1]});
    ImageBuilder crc = masterDisk(sampleProg(), sampleMasterFiles());
    // Marks track 13 R 4, bytes 3072 to 4095 of the P region. MUS16P lies at 2884 to 3557 and
    // MUS17P at 3558 to 4268, so both of them take bytes from it and both are warned about.
    crc.findSector(sectorRun(masterPStart, 4)[3])->status = 0xB0;
    // Without its first sector the F region's directory cannot be read, so this is the one case
    // that ends with status 1.
    const ImageBuilder noDataF = withoutSectors(dataDisk(sampleDataFiles()), {dataFStart});
    // ... and PROG's second sector holding 12 bytes only.
    ImageBuilder shortSector = masterDisk(sampleProg(), sampleMasterFiles());
    // The record's size field follows data.size(), so it says 12 as well: a short sector, not a
    // contradictory one.
    shortSector.findSector(sectorRun(progStart, 2)[1])->data.resize(12);
    struct Case {
        const char* what;
        Bytes d88;
        int status;
        std::string explained;
    };
    // In both PROG cases the read ends at the second sector, so 18432 - 1024 = 17408 bytes are out
    // of its reach. They get a warning only, and the status stays 0.
    const std::vector<Case> cases = {
        {"PROG cut short", d88Of({shortProg}), 0,
         "warning: PROG: 17408 of its 18432 bytes lie past what its read could get (1024 of 18432 bytes; first "
         "missing sector: track 2 C1 H0 R3 N3)\n"},
        {"PROG with a short sector", d88Of({shortSector}), 0,
         "warning: PROG: 17408 of its 18432 bytes lie past what its read could get (1024 of 18432 bytes; first "
         "short sector: track 2 C1 H0 R3 N3 (12 of 1024 bytes))\n"
         "warning: PROG: bytes from track 2 C1 H0 R3 N3, data size 12, not 1024\n"},
        {"a data CRC error", d88Of({crc}), 0,
         "warning: MUS16P: bytes from track 13 C6 H1 R4 N3, data CRC error\n"
         "warning: MUS17P: bytes from track 13 C6 H1 R4 N3, data CRC error\n"},
        {"an F region with no first sector", d88Of({noDataF}), 1,
         "kestrel-extract: FILE: image 0, data disk: the F region cannot be read: first missing sector: track 63 "
         "C31 H1 R3 N3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const D88File file(c.d88);
        ScratchDir bareWork;
        const ProcessResult bare = runProcess(tool, {file.path()}, bareWork.path());
        EXPECT_EQ(bare.status, c.status);
        // Holds for the failing case too: on a pipe the bare form shows the failure by its status
        // alone.
        EXPECT_EQ(bare.err, "");
        ScratchDir work;
        // "-C ." writes where the bare form does, so the option's only effect is that the run
        // explains itself, and output and files can be compared directly.
        const ProcessResult explained = runProcess(tool, {"-C", ".", file.path()}, work.path());
        EXPECT_EQ(explained.status, c.status);
        EXPECT_EQ(explained.out, bare.out);
        // A failure's line names the D88 file ("FILE" in the table).
        std::string expected = c.explained;
        // The path is known only once the file is made, so the table has a placeholder; the cases
        // that are mere warnings do not have it and stay as they are.
        if (const std::size_t at = expected.find("FILE"); at != std::string::npos) {
            expected.replace(at, 4, file.path());
        }
        EXPECT_EQ(explained.err, expected);
        EXPECT_EQ(filesUnder(work.path()), filesUnder(bareWork.path()));
    }
}
