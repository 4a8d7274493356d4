#include "extract/extract_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "extract/extract_options.h"
#include "extract/file_output.h"
#include "extract/messages.h"
#include "extract/read_warnings.h"
#include "kestrel/command_line.h"
#include "kestrel/input_check.h"
#include "kestrel/memory_reserve.h"
#include "kestrel/message_output.h"
#include "kestrel/plan_walk.h"
#include "kestrel/quoted_name.h"
#include "kestrel/recognised_disks.h"
#include "kestrel/run_rules.h"
#include "reader/header_judgement.h"
#include "platform/file_system.h"

namespace {

// How much of the standard input is kept: the reader's offsets are 32-bit,
// so nothing past this is ever read.
constexpr std::uint64_t standardInputLimit = std::uint64_t{1} << 31;

// How the messages name the standard input.
constexpr char standardInputName[] = "(standard input)";

// What follows the invocation name of a command line that cannot be used.
int usage(const char* invokedAs, const std::string& error)
{
    if (!error.empty()) {
        printMessage(stderr, messages::commandLineError, messages::toolName, error.c_str());
    }
    printMessage(stderr, messages::usage, QuotedName{invokedAs}.text());
    // The bare usage error is the one line it always was.
    if (!error.empty() || explains(stderr)) {
        printMessage(stderr, messages::tryHelp, messages::toolName);
    }
    return exitFailure;
}

// `--help` and `--version` on standard output; whether they reached it is
// checked at exit, as for every run.
void printInfo(const char* invokedAs, bool help)
{
    if (help) {
        printMessage(stdout, messages::usage, QuotedName{invokedAs}.text());
        putMessage(stdout, messages::help);
    } else {
        printVersion(stdout, messages::toolName);
    }
}

// One D88 file of the command line and where its files go.
struct InputFile {
    const char* path;
    bool standardInput;
    std::string shownAs;  // how messages name it
    std::string folder;   // "" for the current directory
};

bool isSeparator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

// The name of the folder for a D88 file among several: its file name
// without the last extension ("disks/set A.d88" gives "set A"). A name that
// would leave nothing, or name a folder of its own ("..d88"), is kept whole.
std::string folderNameOf(const InputFile& input)
{
    if (input.standardInput) {
        return "stdin";
    }
    std::string name = input.path;
    while (!name.empty() && isSeparator(name.back())) {
        name.pop_back();
    }
    std::size_t start = name.size();
    while (start > 0 && !isSeparator(name[start - 1])) {
        --start;
    }
    name = name.substr(start);
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return stem.empty() || stem == "." || stem == ".." ? name : stem;
}

// The folder beside a D88 file named after it, where a dropped file's files
// go: "D:\Disks\set A.d88" gives "D:\Disks\set A".
std::string folderBeside(const InputFile& input)
{
    const std::string path = input.path;
    std::size_t end = path.size();
    while (end > 0 && isSeparator(path[end - 1])) {
        --end;
    }
    while (end > 0 && !isSeparator(path[end - 1])) {
        --end;
    }
    return path.substr(0, end) + folderNameOf(input);
}

// The extractor's side of a plan walk: every piece read becomes a file, or
// with --list a line that says what it would be. Where the standard error
// explains, `warnings` (else nullptr) says what is doubtful in each.
class FileWriter final : public PlanSink {
public:
    FileWriter(ExtractionRun& run, FileOutput& output, bool list, ReadWarnings* warnings)
        : run_(run), output_(output), list_(list), warnings_(warnings)
    {
    }

    void startImage(int image, const RecognisedDisk& disk)
    {
        image_ = image;
        disk_ = &disk;
    }

    // A run that explains reads each piece through the walk that also tells
    // its sectors and where it stops; the bytes are the same.
    int read(ExtractionRun& run, const SectorAddress& start, int length) override
    {
        if (warnings_ == nullptr) {
            return readIntoWorkBuffer(run, start, length);
        }
        const PlanRead made = readAndCheck(run, start, length);
        warnings_->readMade(image_, made);
        return made.check.bytesRead;
    }
    void cutRead(const FileCut& cut) override { emit(cut.name, cut.skip, cut.size); }
    void cutUnread(const FileCut&) override {}
    void musFile(const MusRegion&, const char* name, const MusDirectoryEntry& entry) override
    {
        emit(name, entry.offset, entry.size);
    }
    void regionUnread(const MusRegion& region) override
    {
        if (warnings_ != nullptr) {
            warnings_->regionUnread(image_, disk_->reportName, region);
        }
    }

private:
    void emit(const char* name, int offset, int size)
    {
        bool written = true;
        if (list_ && output_.wouldKeep(name)) {
            // A name -n keeps is not one the run would write.
            printMessage(stdout, messages::keeping, QuotedName{name}.text());
            written = false;
        } else if (list_) {
            printMessage(stdout, messages::listing, image_, disk_->reportName, name, size);
            output_.listed(name);
        } else {
            written = output_.write(name, run_.workBuffer.data() + offset, size);
        }
        if (written && warnings_ != nullptr) {
            warnings_->file(name, offset, size);
        }
    }

    ExtractionRun& run_;
    FileOutput& output_;
    bool list_;
    ReadWarnings* warnings_;
    int image_ = 0;
    const RecognisedDisk* disk_ = nullptr;
};

// What the file looks like, for the line that says no disk of the set is
// in it: empty, shorter than a header, or with images whose headers no D88
// writer makes (which kestrel-inspect tells in full). A file with no image
// is judged by the bytes it gave, not by its size: a device's size is 0
// whatever it reads as (/dev/zero), and then it has no say either.
void reportNoDisk(const InputFile& input, D88Reader& reader, std::int64_t size)
{
    const int images = reader.imageCount();
    const QuotedName name{input.shownAs.c_str()};
    if (images == 0) {
        std::uint8_t header[D88Reader::headerSize];
        const std::size_t got = reader.readBytes(0, header, sizeof header);
        if (got == 0) {
            printMessage(stderr, messages::noDiskEmpty, messages::toolName, name.text());
        } else {
            printMessage(stderr, messages::noDiskShort, messages::toolName, name.text(), static_cast<long long>(got));
        }
        return;
    }
    const char* plural = images == 1 ? "" : "s";
    // The hint's file as a word to paste into a shell, after "--" should it
    // look like an option; the standard input is said as it is.
    const QuotedName word{input.shownAs.c_str(), input.standardInput ? NameUse::message : NameUse::commandWord};
    const char* optionsEnd = !input.standardInput && input.shownAs.starts_with('-') ? "-- " : "";
    const bool sizeKnown = size >= D88Reader::headerSize;
    const FileJudgement judgement = sizeKnown ? judgeFile(reader, size) : FileJudgement{};
    if (sizeKnown && !judgement.d88) {
        printMessage(stderr, messages::noDiskNotD88, messages::toolName, name.text(), images, plural,
                     judgement.notD88Reason.c_str(), optionsEnd, word.text());
    } else {
        printMessage(stderr, messages::noDisk, messages::toolName, name.text(), images, plural, optionsEnd,
                     word.text());
    }
}

// Visits the images of the open D88 file in order; returns the exit status.
int extractImages(ExtractionRun& run, const FileOutput& output, FileWriter& writer, bool& diskFound)
{
    D88Reader& reader = run.reader;
    RunRules rules;
    int dataImage = -1;
    const int images = reader.imageCount();
    for (int image = 0; image < images; ++image) {
        reader.selectImage(image);
        reader.setSectorRange(firstSectorOfSide, lastSectorOfSide);
        readIntoWorkBuffer(run, labelSector, labelSectorLength);
        if (run.readFailed) {
            return exitFailure;
        }

        const RecognisedDisk* disk = recogniseDisk(run.workBuffer.data());
        const DiskKind kind = disk != nullptr ? disk->kind : DiskKind::none;
        const ImageAction action = rules.decide(kind);
        if (action == ImageAction::passOver || disk == nullptr) {
            continue;
        }
        diskFound = true;
        putMessage(stdout, disk->announcement);
        if (action == ImageAction::announceOnly) {
            if (explains(stdout)) {
                printMessage(stdout, messages::passedOver, image, dataImage);
            }
            continue;
        }
        writer.startImage(image, *disk);
        // A read that fails yields nothing, so the walk ends at the next
        // region at the latest, and nothing after the failure is written.
        const bool completed = walkPlan(run, disk->plan, writer) == nullptr;
        if (run.readFailed || rules.planRan(kind, completed) == ImageAction::stopRun || output.stopped()) {
            return exitFailure;
        }
        if (kind != DiskKind::master) {
            dataImage = image;
        }
    }
    return run.writeFailed ? exitFailure : exitSuccess;
}

void reportOpenFailure(const InputFile& input, int error)
{
    // Running out of memory is said as such, never as a file that cannot be opened.
    if (error == ENOMEM) {
        reportOutOfMemory(messages::toolName, input.shownAs.c_str(), stdout, stderr);
        return;
    }
    putMessage(stderr, messages::cannotOpen);
    if (!explains(stderr)) {
        return;
    }
    const std::string reason = error == ESPIPE ? std::string(messages::isAPipe)
                               : error == 0    ? std::string(messages::cannotBeRead)
                                               : std::string(std::strerror(error));
    printMessage(stderr, messages::cannotOpenBecause, messages::toolName, QuotedName{input.shownAs.c_str()}.text(), reason.c_str());
}

// Opens the D88 file with `reader`; false, reported, when it cannot be.
bool openInput(const InputFile& input, D88Reader& reader, platform::FileSnapshot& snapshot, std::int64_t& size)
{
    if (!input.standardInput) {
        // Taken before the open, so that a file put in its place meanwhile
        // shows as a change at the end.
        snapshot = platform::snapshotFile(input.path);
        size = snapshot.size;
        if (!reader.open(input.path)) {
            reportOpenFailure(input, reader.openError());
            return false;
        }
        return true;
    }
    int reason = 0;
    std::FILE* spooled = platform::spoolStandardInput(standardInputLimit, reason);
    if (spooled == nullptr) {
        putMessage(stderr, messages::cannotOpen);
        if (explains(stderr)) {
            printMessage(stderr, messages::cannotOpenBecause, messages::toolName, QuotedName{input.shownAs.c_str()}.text(),
                         (std::string("cannot copy it to a temporary file: ") + std::strerror(reason)).c_str());
        }
        return false;
    }
    size = std::fseek(spooled, 0, SEEK_END) == 0 ? std::ftell(spooled) : -1;
    if (std::fseek(spooled, 0, SEEK_SET) != 0) {
        (void)std::fclose(spooled);
        reportOpenFailure(input, EIO);
        return false;
    }
    if (!reader.openStream(spooled)) {
        reportOpenFailure(input, reader.openError());
        return false;
    }
    return true;
}

// A folder an earlier D88 file of the run wrote into, by identity, so that
// two paths to one folder (through a link, or in letters of another case
// where the file system ignores case) are found out too.
struct UsedFolder {
    platform::FileIdentity identity;
    // cppcheck-suppress unusedStructMember ; read through find_if's iterator
    std::string by;  // the D88 file, as messages name it
};

// Whether the folder just made for `input` is one an earlier D88 file
// wrote into (said on the standard error); else it is noted in `used`.
bool folderTaken(const InputFile& input, std::vector<UsedFolder>& used)
{
    const platform::FileSnapshot folder = platform::snapshotFile(input.folder.c_str());
    if (!folder.known) {
        return false;
    }
    const auto earlier = std::find_if(used.begin(), used.end(),
                                      [&folder](const UsedFolder& one) { return one.identity == folder.identity; });
    if (earlier != used.end()) {
        printMessage(stderr, messages::sameFolder, messages::toolName, QuotedName{input.shownAs.c_str()}.text(),
                     QuotedName{pathInFolder(input.folder, "").c_str()}.text(), QuotedName{earlier->by.c_str()}.text());
        return true;
    }
    used.push_back(UsedFolder{folder.identity, input.shownAs});
    return false;
}

// One D88 file's run: its own walk over its images, its own first data or
// user disk. With `used` (several D88 files), its folder must be its own.
// Returns its exit status.
int readFile(const ExtractOptions& options, const InputFile& input, D88Reader& reader, WorkBuffer& workBuffer,
             std::vector<UsedFolder>* used)
{
    platform::FileSnapshot snapshot{};
    std::int64_t size = -1;
    if (!openInput(input, reader, snapshot, size)) {
        return exitFailure;
    }
    if (!options.list && !input.folder.empty()) {
        const int error = platform::makeFolders(input.folder.c_str());
        if (error != 0) {
            printMessage(stderr, messages::cannotMakeFolder, messages::toolName, QuotedName{input.folder.c_str()}.text(),
                         std::strerror(error));
            reader.close();
            return exitFailure;
        }
        if (used != nullptr && folderTaken(input, *used)) {
            reader.close();
            return exitFailure;
        }
    }
    ExtractionRun run{reader, workBuffer};
    run.input = snapshot;
    FileOutput output(run, OutputRules{input.folder, options.noClobber});
    int status = exitFailure;
    // The explanations allocate: should the memory run out, that is said as such.
    try {
        ReadWarnings warnings{QuotedName{input.shownAs.c_str()}.text()};
        FileWriter writer(run, output, options.list, explains(stderr) ? &warnings : nullptr);
        bool diskFound = false;
        status = extractImages(run, output, writer, diskFound);
        if (!diskFound && !run.readFailed && explains(stderr)) {
            reportNoDisk(input, reader, size);
        }
    } catch (const std::bad_alloc&) {
        (void)outputFoldersSynced();
        reportOutOfMemory(messages::toolName, input.shownAs.c_str(), stdout, stderr);
        return exitFailure;
    }
    if (!outputFoldersSynced()) {
        status = exitFailure;
    }
    const bool whole = finishReading(run, messages::toolName, input.shownAs.c_str(), stdout, stderr);
    return whole ? status : exitFailure;
}

// readFile, with running out of memory anywhere in it said as such, of that
// file; the memory set aside for that is set aside again for the next.
int extractFile(const ExtractOptions& options, const InputFile& input, D88Reader& reader, WorkBuffer& workBuffer,
                std::vector<UsedFolder>* used, const char* outsideFiles)
{
    noteFileBeingRead(input.shownAs.c_str());
    int status = exitFailure;
    try {
        status = readFile(options, input, reader, workBuffer, used);
    } catch (const std::bad_alloc&) {
        reader.close();
        (void)outputFoldersSynced();
        reportOutOfMemory(messages::toolName, input.shownAs.c_str(), stdout, stderr);
    }
    noteFileBeingRead(outsideFiles);
    renewMemoryReserve();
    return status;
}

std::vector<InputFile> inputsOf(const ExtractOptions& options)
{
    const std::string base = options.directory != nullptr ? options.directory : "";
    std::vector<InputFile> inputs;
    for (const char* path : options.files) {
        InputFile input{path, std::strcmp(path, "-") == 0, path, base};
        if (input.standardInput) {
            input.shownAs = standardInputName;
        }
        if (options.besideEachFile && !input.standardInput) {
            input.folder = folderBeside(input);
        } else if (options.files.size() > 1) {
            input.folder = pathInFolder(base, folderNameOf(input).c_str());
        }
        inputs.push_back(input);
    }
    return inputs;
}

int extractAll(const ExtractOptions& options, D88Reader& reader, WorkBuffer& workBuffer, const char* outsideFiles)
{
    // The output folder first: with none to write into, nothing is read.
    if (!options.list && options.directory != nullptr) {
        const int error = platform::makeFolders(options.directory);
        if (error != 0) {
            printMessage(stderr, messages::cannotMakeFolder, messages::toolName, QuotedName{options.directory}.text(),
                         std::strerror(error));
            return exitFailure;
        }
    }
    const std::vector<InputFile> inputs = inputsOf(options);
    // Where the files go is said whenever it is not the one folder.
    const bool several = inputs.size() > 1 || options.besideEachFile;
    int status = exitSuccess;
    std::vector<UsedFolder> used;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const InputFile& input = inputs[k];
        if (several) {
            if (options.list) {
                printMessage(stdout, messages::reading, QuotedName{input.shownAs.c_str()}.text());
            } else {
                printMessage(stdout, messages::readingInto, QuotedName{input.shownAs.c_str()}.text(),
                             QuotedName{pathInFolder(input.folder, "").c_str()}.text());
            }
        }
        const InputFile* earlier = nullptr;
        for (std::size_t j = 0; j < k && earlier == nullptr; ++j) {
            earlier = inputs[j].folder == input.folder ? &inputs[j] : nullptr;
        }
        if (earlier != nullptr) {
            printMessage(stderr, messages::sameFolder, messages::toolName, QuotedName{input.shownAs.c_str()}.text(),
                         QuotedName{pathInFolder(input.folder, "").c_str()}.text(), QuotedName{earlier->shownAs.c_str()}.text());
            status = exitFailure;
            continue;
        }
        // Each D88 file starts afresh: nothing of one is taken for the next.
        workBuffer.fill(0);
        if (extractFile(options, input, reader, workBuffer, several ? &used : nullptr, outsideFiles) != exitSuccess) {
            status = exitFailure;
        }
    }
    return status;
}

}  // namespace

namespace {

int runCommandLine(int argc, const char* const* argv, D88Reader& reader, WorkBuffer& workBuffer, bool ownWindow,
                   const char* outsideFiles)
{
    const char* invokedAs = argc > 0 && argv[0] != nullptr ? argv[0] : messages::toolName;
    const bool bare = isBareCommandLine(argc, argv);
    if (argc <= 1) {
        setUpMessageStreams(EncodingChoice::automatic, bare);
        return usage(invokedAs, "");
    }
    ExtractOptions options = parseExtractOptions(argc, argv);
    // Dropped on the program, the D88 files keep their files beside them;
    // -C says otherwise, and a list writes nothing.
    options.besideEachFile = ownWindow && options.directory == nullptr && !options.list;
    setUpMessageStreams(options.encoding, bare);
    if (options.help || options.version) {
        printInfo(invokedAs, options.help);
        return exitSuccess;
    }
    if (!options.error.empty()) {
        return usage(invokedAs, options.error);
    }
    return extractAll(options, reader, workBuffer, outsideFiles);
}

}  // namespace

int runExtraction(int argc, const char* const* argv, D88Reader& reader, WorkBuffer& workBuffer)
{
    return runExtraction(argc, argv, reader, workBuffer, systemConsole());
}

int runExtraction(int argc, const char* const* argv, D88Reader& reader, WorkBuffer& workBuffer,
                  const OwnConsole& console)
{
    const bool ownWindow = platform::hasWindowOfItsOwn(console.facts);
    int status = exitFailure;
    // The command line and the list of files allocate a little; should even
    // that find no memory, it is said as such, of the last argument.
    const char* lastArgument = argc > 1 && argv[argc - 1] != nullptr ? argv[argc - 1] : "";
    noteFileBeingRead(lastArgument);
    try {
        status = runCommandLine(argc, argv, reader, workBuffer, ownWindow, lastArgument);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory(messages::toolName, lastArgument, stdout, stderr);
    }
    renewMemoryReserve();
    if (ownWindow) {
        // The window closes when the run ends: it says so and waits.
        const char* last = argc <= 1 ? messages::windowNoFile
                           : status == exitSuccess ? messages::windowDone
                                                   : messages::windowFailed;
        putMessage(stdout, last);
        putMessage(stdout, messages::pressEnter);
        if (console.waitForEnter != nullptr) {
            console.waitForEnter();
        }
    }
    return status;
}
