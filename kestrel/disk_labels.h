#pragma once

#include "reader/sector_address.h"

// The disks of the set are told apart by a 43-byte label (42 characters and
// a zero byte, which is compared too) at the start of one sector.

inline constexpr int labelLength = 43;

inline constexpr char masterLabel[] = "'KESTREL' by MERON. Pel.D.W VER 1.0 MASTER";
inline constexpr char dataLabel[] = "'KESTREL' by MERON. Pel.D.W VER 1.0 DATA  ";
inline constexpr char userLabel[] = "'KESTREL' by MERON. Pel.D.W VER 1.0 USER  ";

static_assert(sizeof masterLabel == labelLength);
static_assert(sizeof dataLabel == labelLength);
static_assert(sizeof userLabel == labelLength);

// The label sector: one 1024-byte sector.
inline constexpr SectorAddress labelSector{2, 1, 0, 1, 3};
inline constexpr int labelSectorLength = 1024;

// Every run over the disks steps from R 5 of one track side to R 1 of the next.
inline constexpr int firstSectorOfSide = 1;
inline constexpr int lastSectorOfSide = 5;

enum class DiskKind { none, master, data, user };
