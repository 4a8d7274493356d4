// Runs the whole of kestrel-store on each fuzz input, as
// `kestrel-store -o out.d88 input.d88 songs`, and whenever it writes a file
// proves it: the file is as long as the input, every byte outside the
// region sectors' data and their two flag bytes is the input's, and the
// data plan read from it yields exactly the songs stored (an empty file
// for each one left out). Every input starts from a fresh state.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_input_file.h"
#include "reader/d88_reader.h"
#include "kestrel/extraction_run.h"
#include "kestrel/plan_walk.h"
#include "kestrel/recognised_disks.h"
#include "kestrel/work_buffer.h"
#include "store/region_sectors.h"
#include "store/store_run.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

WorkBuffer workBuffer;

// The songs stored, by name; the ones not named are left out.
struct Song {
    const char* name;
    std::size_t size;
};
constexpr std::array<Song, 5> songs{{
    {"MUS01P", 100},
    {"MUS03P", 3000},
    {"MUS11P", 1},
    {"MUS01F", 5000},
    {"MUS07F", 0},
}};

Bytes songBytes(const Song& song)
{
    Bytes bytes(song.size);
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        bytes[k] = static_cast<std::uint8_t>((k * 7 + song.name[5] + song.name[4]) % 251);
    }
    return bytes;
}

Bytes expectedSong(const char* name)
{
    for (const Song& song : songs) {
        if (std::string(name) == song.name) {
            return songBytes(song);
        }
    }
    return {};
}

void check(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

const std::filesystem::path& workFolder()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path path = std::filesystem::path(fuzzScratchFolder()) / "store";
        std::filesystem::create_directories(path / "songs");
        for (const Song& song : songs) {
            const Bytes bytes = songBytes(song);
            std::ofstream out(path / "songs" / song.name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            check(static_cast<bool>(out));
        }
        // The progress messages are of no use here.
#ifdef _WIN32
        const char* const nowhere = "NUL";
#else
        const char* const nowhere = "/dev/null";
#endif
        check(std::freopen(nowhere, "w", stdout) != nullptr);
        return path;
    }();
    return folder;
}

Bytes fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The image kestrel-store writes into when none is named: the first data
// or user disk.
int storedImage(ExtractionRun& run)
{
    for (int image = 0; image < run.reader.imageCount(); ++image) {
        run.reader.selectImage(image);
        run.reader.setSectorRange(firstSectorOfSide, lastSectorOfSide);
        readIntoWorkBuffer(run, labelSector, labelSectorLength);
        const RecognisedDisk* disk = recogniseDisk(run.workBuffer.data());
        if (disk != nullptr && disk->kind != DiskKind::master) {
            return image;
        }
    }
    return -1;
}

// Every file the data plan cuts is the song of its name, or empty.
class SongCheck final : public PlanSink {
public:
    explicit SongCheck(const WorkBuffer& buffer) : buffer_(buffer) {}
    void cutRead(const FileCut&) override { check(false); }
    void cutUnread(const FileCut&) override { check(false); }
    void musFile(const MusRegion&, const char* name, const MusDirectoryEntry& entry) override
    {
        const Bytes expected = expectedSong(name);
        check(static_cast<std::size_t>(entry.size) == expected.size());
        check(std::equal(expected.begin(), expected.end(), buffer_.begin() + entry.offset));
        ++files_;
    }
    void regionUnread(const MusRegion&) override { check(false); }
    int files() const { return files_; }

private:
    const WorkBuffer& buffer_;
    int files_ = 0;
};

void proveStored(const std::string& inputPath, const std::filesystem::path& outputPath)
{
    const Bytes input = fileBytes(inputPath);
    const Bytes output = fileBytes(outputPath);
    check(output.size() == input.size());

    D88Reader reader;
    check(reader.open(inputPath.c_str()));
    ExtractionRun run{reader, workBuffer};
    const int image = storedImage(run);
    check(image >= 0);
    reader.selectImage(image);
    reader.setSectorRange(firstSectorOfSide, lastSectorOfSide);
    std::vector<bool> rewritten(input.size(), false);
    for (const MusRegion& region : dataPlan.musRegions) {
        const RegionSectors found = findRegionSectors(reader, region, static_cast<std::int64_t>(input.size()));
        check(found.fault == SectorFault::none);
        for (const RegionSector& sector : found.sectors) {
            const auto record = static_cast<std::size_t>(sector.record.fileOffset);
            check(output[record + 7] == 0 && output[record + 8] == 0);
            for (std::size_t at = record + 7; at < record + 16 + 1024; ++at) {
                rewritten[at] = at < record + 9 || at >= record + 16;
            }
        }
    }
    for (std::size_t at = 0; at < input.size(); ++at) {
        check(rewritten[at] || output[at] == input[at]);
    }

    D88Reader stored;
    check(stored.open(outputPath.string().c_str()));
    ExtractionRun storedRun{stored, workBuffer};
    check(storedImage(storedRun) == image);
    SongCheck songCheck{workBuffer};
    check(walkPlan(storedRun, dataPlan, songCheck) == nullptr);
    check(songCheck.files() == 22);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path& folder = workFolder();
    const std::string path = writeFuzzInput(data, size);
    if (path.empty()) {
        return 0;
    }
    const std::filesystem::path output = folder / "out.d88";
    std::error_code error;
    std::filesystem::remove(output, error);
    workBuffer.fill(0);
    D88Reader reader;
    const std::string outputArgument = output.string();
    const std::string songsArgument = (folder / "songs").string();
    std::string arguments[] = {"kestrel-store", "-o", outputArgument, path, songsArgument};
    char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(), arguments[3].data(),
                    arguments[4].data(), nullptr};
    const int status = runStore(5, argv, reader, workBuffer);
    reader.close();
    check(status == exitSuccess || status == exitFailure);
    const bool written = std::filesystem::exists(output, error);
    check(written == (status == exitSuccess));
    if (written) {
        proveStored(path, output);
    }
    return 0;
}
