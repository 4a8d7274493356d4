#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "reader/sector_address.h"

// Builds D88 files for tests. Every header field, track-table entry and
// sector-record field can be set apart from the data actually stored, so
// that damaged and inconsistent images are as easy to make as sound ones.
namespace d88test {

using Bytes = std::vector<std::uint8_t>;

struct SectorRecord {
    std::uint8_t c = 0;
    std::uint8_t h = 0;
    std::uint8_t r = 1;
    std::uint8_t n = 3;
    Bytes data;
    // Header bytes 6, 7 and 8: density, deleted mark, controller status.
    std::uint8_t density = 0x00;
    std::uint8_t deleted = 0x00;
    std::uint8_t status = 0x00;
    // Written in place of the number of records in the track.
    std::optional<std::uint16_t> sectorCount;
    // Written in place of data.size().
    std::optional<std::uint16_t> dataSize;
};

bool sameSector(const SectorAddress& a, const SectorAddress& b);

// The sector after `at` in a run of sector reads: R firstId ... lastId on
// one track side, then R firstId on the next side (track + 1, H flipped,
// C + 1 after H 1). Written here apart from the tools' own step, so that a
// test built with it checks that one.
SectorAddress nextInRun(const SectorAddress& at, int firstId = 1, int lastId = 5);

class ImageBuilder {
public:
    static constexpr int headerSize = 0x2B0;
    static constexpr int trackCount = 164;
    // The header of an image whose first track starts right after a
    // 160-entry track table.
    static constexpr int shortHeaderSize = 0x2A0;

    // The name field's first 16 bytes; byte 16 stays 0.
    ImageBuilder& name(const std::string& text);
    ImageBuilder& media(std::uint8_t type);
    // The write-protection byte (0x1A): 0x00 none, 0x10 protected.
    ImageBuilder& writeProtection(std::uint8_t value);
    // Written in place of the image's real length.
    ImageBuilder& diskSize(std::int32_t size);
    // Written in place of the track's real offset (0 for an absent track).
    ImageBuilder& trackOffset(int track, std::int32_t offset);
    // Sets a raw header byte (0 ... 0x2AF), written last of all.
    ImageBuilder& headerByte(int offset, std::uint8_t value);
    // A track table of 160 entries in place of 164: the header ends, and the
    // first track starts, at shortHeaderSize. Tracks 160 ... 163 stay empty.
    ImageBuilder& shortTrackTable();

    // Appends a record to a track.
    SectorRecord& addSector(int track, const SectorRecord& record);
    SectorRecord& addSector(int track, int c, int h, int r, int n, const Bytes& data);
    SectorRecord& addSector(const SectorAddress& at, const Bytes& data);
    // Gives tracks first ... last (inclusive) sectors 1 ... sectorsPerTrack of
    // size code n, zero-filled, with C = track / 2 and H = track % 2.
    ImageBuilder& formatTracks(int first, int last, int sectorsPerTrack, int n = 3);
    // Lays `bytes` out over consecutive sectors the way a run of sector
    // reads walks them: R firstId ... lastId on one track side, then R
    // firstId on the next side (track + 1, H flipped, C + 1 after H 1).
    // Missing sectors are created full-sized and zero-filled.
    ImageBuilder& writeRun(const SectorAddress& start, const Bytes& bytes, int firstId = 1, int lastId = 5);
    // The record with these ids on the track, or nullptr.
    SectorRecord* findSector(int track, int c, int h, int r, int n);
    SectorRecord* findSector(const SectorAddress& at);
    // Takes the record with these ids off its track (a track left without
    // records is absent); returns whether there was one.
    bool removeSector(const SectorAddress& at);

    Bytes build() const;

private:
    std::string name_;
    std::uint8_t media_ = 0x00;
    std::uint8_t writeProtection_ = 0x00;
    std::optional<std::int32_t> diskSize_;
    std::map<int, std::int32_t> trackOffsets_;
    std::map<int, std::uint8_t> headerBytes_;
    std::map<int, std::vector<SectorRecord>> tracks_;
    bool shortTrackTable_ = false;
};

// Joins images (and any trailing bytes) into one D88 file.
Bytes joinImages(const std::vector<Bytes>& images);
// The D88 file holding these images, in order.
Bytes d88Of(const std::vector<ImageBuilder>& images);
Bytes repeated(std::uint8_t value, std::size_t count);
// Bytes 0, 1, 2, ... offset by `seed`, wrapping at 251 so that no run lines
// up with a sector or a power of two.
Bytes pattern(std::size_t count, unsigned seed);
void writeFileBytes(const std::string& path, const Bytes& bytes);
Bytes readFileBytes(const std::string& path);

}  // namespace d88test
