/*
 * Carries out a whole store run, from the command line to the replaced file. The input is
 * snapshotted and opened, a data or user disk is chosen, and the records behind its MUS regions
 * are located and checked for sharing. The MUS files are then read, fitted and laid out as
 * patches, which PatchedCopy applies while the new file is written. The checks on the disk and the
 * MUS files come before the first output byte, so a refusal there leaves the target as it was. The
 * selected image and sector range are state of the shared reader, so later steps depend on the
 * order of the earlier ones.
 */
#include "store/store_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kestrel/extraction_run.h"
#include "kestrel/input_check.h"
#include "kestrel/memory_reserve.h"
#include "kestrel/message_output.h"
#include "kestrel/quoted_name.h"
#include "kestrel/recognised_disks.h"
#include "kestrel/sector_names.h"
#include "platform/file_system.h"
#include "store/messages.h"
#include "store/patched_copy.h"
#include "store/region_layout.h"
#include "store/region_sectors.h"
#include "store/shared_records.h"
#include "store/store_options.h"

namespace msg = store_messages;

namespace {

// The header byte that marks an image write-protected, and its value then.
constexpr int writeProtectedValue = 0x10;
// Where a record's deleted-data mark and controller status are, and where
// its data starts.
constexpr std::int64_t deletedMarkOffset = 7;
constexpr std::int64_t recordDataOffset = 16;

// Returns the failure status, so that the caller can print and return in one statement.
int usage(const char* invokedAs, const StoreOptions& options)
{
    if (options.errorArgument != nullptr) {
        printMessage(stderr, msg::usageErrorAbout, msg::toolName, options.error, QuotedName{options.errorArgument}.text());
    } else {
        printMessage(stderr, msg::usageError, msg::toolName, options.error);
    }
    printMessage(stderr, msg::usage, QuotedName{invokedAs}.text());
    return exitFailure;
}

// What a refusal returns once its line is printed.
int refused()
{
    return exitFailure;
}

// The disk of the set on the selected image, as kestrel-extract reads its
// label, or nullptr.
const RecognisedDisk* diskOfImage(ExtractionRun& run, int image)
{
    // Leaves the image selected and its label in the work buffer. A failed read is not reported
    // here, so callers ask readWhole before they rely on the result.
    run.reader.selectImage(image);
    run.reader.setSectorRange(firstSectorOfSide, lastSectorOfSide);
    readIntoWorkBuffer(run, labelSector, labelSectorLength);
    return recogniseDisk(run.workBuffer.data());
}

// Accepts nullptr, so the result of diskOfImage can be passed straight in.
bool takesMusFiles(const RecognisedDisk* disk)
{
    return disk != nullptr && (disk->kind == DiskKind::data || disk->kind == DiskKind::user);
}

std::string pathInFolder(const char* folder, const char* name)
{
    // The current folder adds no prefix, so messages show MUS01P and not ./MUS01P.
    if (std::strcmp(folder, ".") == 0) {
        return name;
    }
    std::string path = folder;
    if (path.back() != '/' && path.back() != '\\') {
        path += '/';
    }
    return path + name;
}

// Reads the region's files from the folder; false (after its line) when
// one of them cannot be stored.
bool readRegionFiles(const MusRegion& region, const char* folder, std::vector<MusFileToStore>& files)
{
    for (int k = 0; k < region.entryCount; ++k) {
        char name[musFileNameSize];
        formatMusFileName(region, region.firstNumber + k, name);
        MusFileToStore file;
        file.name = name;
        // The buffer is as long as the region, since no file that could be stored is longer. It is
        // cut to the real size once the file has been read.
        file.bytes.resize(static_cast<std::size_t>(region.length));
        const std::string path = pathInFolder(folder, name);
        const platform::InputFile input = platform::readInputFile(path.c_str(), file.bytes.data(), file.bytes.size());
        switch (input.kind) {
        // A missing file still joins the list, with no bytes. Leaving it out would move each later
        // file to the directory entry before its own.
        case platform::InputFileKind::missing:
            file.bytes.clear();
            break;
        case platform::InputFileKind::notRegular:
            printMessage(stderr, msg::notRegular, msg::toolName, QuotedName{path.c_str()}.text());
            return false;
        case platform::InputFileKind::unreadable:
            printMessage(stderr, msg::cannotRead, msg::toolName, QuotedName{path.c_str()}.text(), std::strerror(input.reason));
            return false;
        case platform::InputFileKind::regular:
            if (input.larger) {
                printMessage(stderr, msg::largerThanRegion, msg::toolName, QuotedName{path.c_str()}.text(), region.label,
                             region.length);
                return false;
            }
            file.present = true;
            file.bytes.resize(input.size);
            break;
        }
        files.push_back(std::move(file));
    }
    return true;
}

bool regionFilesFit(const MusRegion& region, const std::vector<MusFileToStore>& files)
{
    const std::size_t needed = regionBytesNeeded(region, files);
    if (needed <= static_cast<std::size_t>(region.length)) {
        return true;
    }
    // Only files that are present are listed, since a missing one adds nothing to the sum. The
    // text looks like "MUS01P (900 bytes), MUS03P (1200 bytes)".
    std::string list;
    for (const MusFileToStore& file : files) {
        if (file.present) {
            list += (list.empty() ? "" : ", ") + file.name + " (" + std::to_string(file.bytes.size()) + " bytes)";
        }
    }
    // At most 22 files of at most a region's length each: an int holds it.
    printMessage(stderr, msg::doNotFit, msg::toolName, region.label, static_cast<int>(needed),
                 static_cast<int>(musDirectoryEntrySize) * region.entryCount, region.length, list.c_str());
    return false;
}

// Says what keeps a region's sectors from being rewritten; false when
// something does.
bool regionSectorsUsable(const RegionSectors& found, const MusRegion& region, int image, const char* path)
{
    const std::string sector = sectorName(found.faulty.at);
    switch (found.fault) {
    case SectorFault::none:
        return true;
    case SectorFault::missing:
        printMessage(stderr, msg::sectorMissing, msg::toolName, image, path, region.label, sector.c_str());
        break;
    case SectorFault::wrongDataSize:
        // The expected size comes from the sector's N: 128 << 3 is 1,024 bytes.
        printMessage(stderr, msg::sectorWrongSize, msg::toolName, image, path, region.label, sector.c_str(),
                     found.faulty.record.dataSize, 128 << found.faulty.at.n);
        break;
    case SectorFault::cutShort:
        printMessage(stderr, msg::sectorCutShort, msg::toolName, image, path, region.label, sector.c_str());
        break;
    }
    return false;
}

// The region's new bytes over its sectors' data, and each sector's
// deleted-data mark and controller status set to 0: the data is sound now.
void addRegionPatches(const std::vector<RegionSector>& sectors, const std::vector<std::uint8_t>& bytes,
                      std::vector<BytePatch>& patches)
{
    // Position in the region's bytes, moved on by each sector's data size. With 1,024-byte sectors
    // the second one takes bytes 1,024 to 2,047. For a record at file offset 5,000 the two zeros
    // go to 5,007 and 5,008, and its data starts at 5,016.
    std::size_t from = 0;
    for (const RegionSector& sector : sectors) {
        const std::size_t size = static_cast<std::size_t>(sector.record.dataSize);
        patches.push_back(BytePatch{sector.record.fileOffset + deletedMarkOffset, {0, 0}});
        patches.push_back(BytePatch{sector.record.fileOffset + recordDataOffset,
                                    std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                                              bytes.begin() + static_cast<std::ptrdiff_t>(from + size))});
        from += size;
    }
}

// One store into an opened D88 file, meant to be run once, because a completed copy closes the
// reader. It keeps references to the options and the extraction run, so both must outlive it.
class StoreRun {
public:
    StoreRun(const StoreOptions& options, ExtractionRun& run)
        : options_(options), run_(run), d88Name_(options.d88Path), folderName_(options.folder)
    {
    }

    int run()
    {
        const char* path = d88Name_.text();
        // Asked before any image is looked at: replacing the input has to be requested with
        // --in-place, not reached by naming the same file after -o.
        if (options_.outputPath != nullptr && platform::namesFile(options_.outputPath, run_.input)) {
            printMessage(stderr, msg::isTheInput, msg::toolName, QuotedName{options_.outputPath}.text());
            return refused();
        }
        int image = -1;
        const RecognisedDisk* disk = chooseImage(image);
        if (disk == nullptr) {
            return exitFailure;
        }
        D88Reader& reader = run_.reader;
        // findRegionSectors takes no image number and works on whatever is selected, so the image
        // and the range are set before the loop.
        reader.selectImage(image);
        reader.setSectorRange(firstSectorOfSide, lastSectorOfSide);

        std::vector<RegionSector> sectors;
        std::vector<std::size_t> regionStarts;
        std::vector<const MusRegion*> sectorRegions;
        // The sectors of all regions go into one list, and regionStarts remembers where each
        // region begins in it. Regions of 3 and 4 sectors would give starts 0 and 3 and a list of
        // 7.
        for (const MusRegion& region : disk->plan.musRegions) {
            const RegionSectors found = findRegionSectors(reader, region, run_.input.size);
            // The read failure is tested first, so that a sector not found because of a failed
            // read is reported as a read error and not as missing from the disk.
            if (!readWhole() || !regionSectorsUsable(found, region, image, path)) {
                return exitFailure;
            }
            regionStarts.push_back(sectors.size());
            sectors.insert(sectors.end(), found.sectors.begin(), found.sectors.end());
            // Growing the list fills just the new places with this region, so sectorRegions[i]
            // names the region that sectors[i] belongs to.
            sectorRegions.resize(sectors.size(), &region);
        }
        // The regions are checked together, so a track of one region that runs into the other's
        // records is caught as well. The search selects other images on its way and ends with this
        // one selected again, which the write-protection query further down counts on.
        const SharedRecord shared = findSharedRecord(reader, image, sectors);
        if (!readWhole()) {
            return exitFailure;
        }
        if (shared.found) {
            const RegionSector& sector = sectors[shared.sector];
            printMessage(stderr, msg::sectorShared, msg::toolName, image, path, sectorRegions[shared.sector]->label,
                         sectorName(sector.at).c_str(), static_cast<long long>(sector.record.fileOffset),
                         shared.track, shared.image);
            return refused();
        }

        std::vector<std::vector<MusFileToStore>> files;
        bool anyPresent = false;
        for (const MusRegion& region : disk->plan.musRegions) {
            std::vector<MusFileToStore> regionFiles;
            if (!readRegionFiles(region, options_.folder, regionFiles)) {
                return refused();
            }
            for (const MusFileToStore& file : regionFiles) {
                anyPresent = anyPresent || file.present;
            }
            files.push_back(std::move(regionFiles));
        }
        // A missing file is stored empty, so going on with none present would wipe both regions. A
        // mistyped folder name would be enough to cause that.
        if (!anyPresent) {
            printMessage(stderr, msg::noneThere, msg::toolName, folderName_.text());
            return refused();
        }
        std::vector<BytePatch> patches;
        std::size_t regionIndex = 0;
        for (const MusRegion& region : disk->plan.musRegions) {
            // This has to come before layOutRegion, which copies the files on the understanding
            // that they fit.
            if (!regionFilesFit(region, files[regionIndex])) {
                return refused();
            }
            const std::size_t first = regionStarts[regionIndex];
            // A region's sectors end where the next region's begin; the last region's end with the
            // list.
            const std::size_t last = regionIndex + 1 < regionStarts.size() ? regionStarts[regionIndex + 1] : sectors.size();
            addRegionPatches({sectors.begin() + static_cast<std::ptrdiff_t>(first),
                              sectors.begin() + static_cast<std::ptrdiff_t>(last)},
                             layOutRegion(region, files[regionIndex]), patches);
            ++regionIndex;
        }

        // These lines appear once the checks have passed but before anything is written. Only the
        // closing "wrote" line says that the store succeeded.
        printMessage(stdout, msg::storingInto, image, disk->reportName, path);
        if (reader.writeProtection() == writeProtectedValue) {
            printMessage(stdout, msg::writeProtected, image);
        }
        for (std::size_t r = 0; r < files.size(); ++r) {
            for (const MusFileToStore& file : files[r]) {
                if (file.present) {
                    printMessage(stdout, msg::storingFile, file.name.c_str(), static_cast<int>(file.bytes.size()));
                } else {
                    const std::string missing = pathInFolder(options_.folder, file.name.c_str());
                    printMessage(stdout, msg::storingMissing, file.name.c_str(), QuotedName{missing.c_str()}.text());
                }
            }
        }
        return write(std::move(patches));
    }

private:
    // The image given with -i, or the first data or user disk; nullptr
    // (after its line) when there is none to write.
    const RecognisedDisk* chooseImage(int& image)
    {
        const char* path = d88Name_.text();
        const int images = run_.reader.imageCount();
        if (options_.image >= 0) {
            // Image numbers start at 0, so a file with 2 images accepts 0 and 1.
            if (options_.image >= images) {
                printMessage(stderr, msg::noSuchImage, msg::toolName, path, options_.image, images);
                return nullptr;
            }
            image = options_.image;
            const RecognisedDisk* disk = diskOfImage(run_, image);
            if (!readWhole()) {
                return nullptr;
            }
            if (!takesMusFiles(disk)) {
                // A disk that was recognised but takes no MUS files is reported as the master
                // disk; nullptr means that no disk of the set was recognised.
                printMessage(stderr, disk != nullptr ? msg::isMasterDisk : msg::isNoDiskOfSet, msg::toolName, image,
                             path);
                return nullptr;
            }
            return disk;
        }
        // The caller's variable is the loop counter, so on success it already holds the chosen
        // image's number. After a failure its value means nothing.
        for (image = 0; image < images; ++image) {
            const RecognisedDisk* disk = diskOfImage(run_, image);
            if (!readWhole()) {
                return nullptr;
            }
            if (takesMusFiles(disk)) {
                return disk;
            }
        }
        printMessage(stderr, msg::noDataDisk, msg::toolName, path);
        return nullptr;
    }

    // False (after its line) once a read of the D88 file has failed.
    bool readWhole()
    {
        // Called after each group of reads and before their results are used, because the reads
        // themselves do not stop the run.
        if (!noteReadFailure(run_)) {
            return true;
        }
        (void)finishReading(run_, msg::toolName, options_.d88Path, stdout, stderr);
        return false;
    }

    int write(std::vector<BytePatch> patches)
    {
        // The options hold one of the two, or the run would not be here.
        const char* given = options_.inPlace || options_.outputPath == nullptr ? options_.d88Path : options_.outputPath;
        // The target may become the resolved path below, while messages keep showing the name that
        // was given on the command line.
        std::string target = given != nullptr ? given : "";
        const QuotedName shown{given != nullptr ? given : ""};
        const char* shownAs = shown.text();
        if (options_.inPlace) {
            // Through a link, the file it leads to is replaced, beside
            // itself, and the link stays.
            const int reason = platform::resolveLinks(options_.d88Path, target);
            if (reason != 0) {
                printMessage(stderr, msg::cannotWrite, msg::toolName, shownAs, std::strerror(reason));
                return exitFailure;
            }
        }
        PatchedCopy copy{run_.reader, options_.d88Path, run_.input, std::move(patches)};
        const int reason = platform::replaceFileWith(target.c_str(), copy);
        // Looked at before the reason: an input fault also comes back as an error code, and the
        // message below would blame the output file for it.
        if (copy.inputFault()) {
            noteReadFailure(run_);
            // An input that changed during the copy is a fault without a failed read. When
            // finishReading returns true, the line that names the input is printed here instead.
            if (finishReading(run_, msg::toolName, options_.d88Path, stdout, stderr)) {
                printMessage(stderr, msg::cannotRead, msg::toolName, d88Name_.text(), std::strerror(reason));
            }
            return exitFailure;
        }
        if (reason != 0) {
            printMessage(stderr, msg::cannotWrite, msg::toolName, shownAs,
                         std::strerror(reason == platform::unknownReason ? 0 : reason));
            return exitFailure;
        }
        // The rename is on the disk only once its folder is.
        const char* folder = nullptr;
        // The new file is already in place at this point. A failure here still ends the run with
        // an error, because the replacement may not survive a crash or power cut.
        const int syncReason = platform::syncWrittenFolders(folder);
        if (syncReason != 0) {
            printMessage(stderr, msg::cannotSync, msg::toolName, QuotedName{folder}.text(), std::strerror(syncReason));
            return exitFailure;
        }
        printMessage(stdout, msg::wrote, shownAs);
        return exitSuccess;
    }

    const StoreOptions& options_;
    ExtractionRun& run_;
    // Kept as members because the run holds on to the pointer from text() while it prints its
    // messages.
    const QuotedName d88Name_;
    const QuotedName folderName_;
};

// The D88 file's run, once the command line is read.
int storeInto(const StoreOptions& options, D88Reader& reader, WorkBuffer& workBuffer)
{
    // Taken before the open, so that a file put in its place meanwhile
    // shows as a change.
    errno = 0;
    const platform::FileSnapshot input = platform::snapshotFile(options.d88Path);
    // Saved at once, since the open that follows may change errno.
    const int snapshotError = errno;
    if (!input.known || !reader.open(options.d88Path)) {
        const int error = !input.known ? snapshotError : reader.openError();
        if (error == ENOMEM) {
            reportOutOfMemory(msg::toolName, options.d88Path, stdout, stderr);
            return exitFailure;
        }
        // When no error code was left behind, EIO stands in, so that the line does not give a
        // success text as its reason.
        printMessage(stderr, msg::cannotRead, msg::toolName, QuotedName{options.d88Path}.text(),
                     std::strerror(error != 0 ? error : EIO));
        return exitFailure;
    }
    ExtractionRun run{reader, workBuffer};
    run.input = input;
    // Images past the 64th are never read: whether they share the region
    // records cannot be told, so the file is not written.
    if (reader.imagesPastLimit() > 0) {
        (void)finishReading(run, msg::toolName, options.d88Path, stdout, stderr);
        return exitFailure;
    }
    StoreRun store{options, run};
    return store.run();
}

}  // namespace

// Parsing and storing have separate handlers, because only the second can name the D88 file when
// memory runs out. Help and version are answered before the file is touched.
int runStore(int argc, char** argv, D88Reader& reader, WorkBuffer& workBuffer)
{
    const char* invokedAs = argc > 0 && argv[0] != nullptr ? argv[0] : msg::toolName;
    StoreOptions options;
    // Before the D88 file is named, running out of memory is said of none.
    try {
        options = parseStoreOptions(argc, argv);
        if (options.help) {
            printMessage(stdout, msg::usage, QuotedName{invokedAs}.text());
            putMessage(stdout, msg::help);
            return exitSuccess;
        }
        if (options.version) {
            printVersion(stdout, msg::toolName);
            return exitSuccess;
        }
        if (options.error != nullptr) {
            return usage(invokedAs, options);
        }
    } catch (const std::bad_alloc&) {
        reportOutOfMemory(msg::toolName, nullptr, stdout, stderr);
        return exitFailure;
    }
    noteFileBeingRead(options.d88Path);
    int status = exitFailure;
    try {
        status = storeInto(options, reader, workBuffer);
    } catch (const std::bad_alloc&) {
        // The exception has left storeInto midway, possibly with the file still open, so it is
        // closed before the report. The status keeps the failure value it started with.
        reader.close();
        reportOutOfMemory(msg::toolName, options.d88Path, stdout, stderr);
    }
    // Reached after a normal run and after one that ran out of memory, so a later call in the same
    // process starts with the reserve renewed.
    renewMemoryReserve();
    return status;
}
