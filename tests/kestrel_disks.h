#pragma once

#include <string>
#include <vector>

#include "tests/d88_image_builder.h"

// Disks of the KESTREL set laid out as the set lays them out, holding given
// files. The places are written out here by hand, apart from the tool's own
// tables, so that a test of the tool checks those tables too.
namespace d88test {

inline constexpr char masterLabelText[] = "'KESTREL' by MERON. Pel.D.W VER 1.0 MASTER";
inline constexpr char dataLabelText[] = "'KESTREL' by MERON. Pel.D.W VER 1.0 DATA  ";
inline constexpr char userLabelText[] = "'KESTREL' by MERON. Pel.D.W VER 1.0 USER  ";

inline constexpr std::size_t progSize = 18432;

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

// Synthetic file contents: a line naming the file, then a pattern.
Bytes sampleFile(const std::string& name, std::size_t size);
// The files a master or data disk holds when nothing in particular is wanted.
MusFiles sampleMasterFiles();
MusFiles sampleDataFiles();
Bytes sampleProg();

}  // namespace d88test
