#pragma once

#include <string>
#include <vector>

#include "testkit/d88_image_builder.h"

// Disks of the KESTREL set laid out as the set lays them out, holding given
// files. The places are written out here by hand, apart from the tool's own
// tables, so that a test of the tool checks those tables too.
namespace d88test {

inline constexpr char masterLabelText[] = "'KESTREL' by MERON. Pel.D.W VER 1.0 MASTER";
inline constexpr char dataLabelText[] = "'KESTREL' by MERON. Pel.D.W VER 1.0 DATA  ";
inline constexpr char userLabelText[] = "'KESTREL' by MERON. Pel.D.W VER 1.0 USER  ";

inline constexpr std::size_t progSize = 18432;

// The first sector of each run of sectors the set keeps something in.
inline constexpr SectorAddress labelSector{2, 1, 0, 1, 3};
inline constexpr SectorAddress progStart{2, 1, 0, 2, 3};
inline constexpr SectorAddress masterPStart{13, 6, 1, 1, 3};
inline constexpr SectorAddress masterFStart{14, 7, 0, 5, 3};
inline constexpr SectorAddress dataPStart{62, 31, 0, 1, 3};
inline constexpr SectorAddress dataFStart{63, 31, 1, 3, 3};

struct MusFiles {
    std::vector<Bytes> pForm;  // in number order
    std::vector<Bytes> fForm;
};

// 43 label bytes (42 characters and the zero byte) at the start of the
// label sector, then `filler`.
Bytes labelSectorBytes(const std::string& label42, std::uint8_t filler = 0xE5);

// A whole 2D disk (80 track sides of five 1024-byte sectors), or only the
// sectors that hold something: small images for fuzzing.
enum class Layout { wholeDisk, usedSectorsOnly };

// A disk with the label sector set and nothing else.
ImageBuilder labelledDisk(const std::string& label42, const std::string& name, Layout layout = Layout::wholeDisk);

// The master disk: PROG (at most 18,432 bytes, padded with zeros), ten
// P-form files MUS12P ... MUS21P and eleven F-form files MUS12F ... MUS22F.
ImageBuilder masterDisk(const Bytes& prog, const MusFiles& files, Layout layout = Layout::wholeDisk);
// A data disk (or, with the user label, a user disk): eleven files of each
// form, MUS01P ... MUS11P and MUS01F ... MUS11F.
ImageBuilder dataDisk(const MusFiles& files, const std::string& label42 = dataLabelText,
                      Layout layout = Layout::wholeDisk);

// A region as the set lays one out: a directory of (offset, size) entries,
// both 16-bit little-endian, one for each file, then the files in order.
Bytes musRegion(const std::vector<Bytes>& files);
// Sets directory entry k of a region: the file's offset in the region and
// its size, each 16-bit little-endian.
void setEntry(Bytes& region, int k, int offset, int size);

// Where the 16-byte header of the record at `at` lies in a whole disk
// (Layout::wholeDisk, every track side's five records in order of R), from
// the start of its image; its data follows.
std::size_t recordOffset(const SectorAddress& at);

// The `count` sectors a run of reads walks from `start` on, stepping from
// R 5 of one track side to R 1 of the next.
std::vector<SectorAddress> sectorRun(const SectorAddress& start, int count);

// A copy of a disk made by labelledDisk, masterDisk or dataDisk (in either
// layout) before any header field was set, with the records of `missing` taken off their
// tracks; a track left without records is absent.
ImageBuilder withoutSectors(ImageBuilder disk, const std::vector<SectorAddress>& missing,
                            const std::string& name = "KESTREL");

// Synthetic file contents: a line naming the file, then a pattern.
Bytes sampleFile(const std::string& name, std::size_t size);
// The files a master or data disk holds when nothing in particular is wanted.
MusFiles sampleMasterFiles();
MusFiles sampleDataFiles();
Bytes sampleProg();

}  // namespace d88test
