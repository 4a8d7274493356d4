/*
 * Collects a description of a D88 disk image through chained setters and sector edits, then turns
 * it into bytes. The edits only fill members; build() does the layout and leaves those members
 * unchanged, so one builder can be built, edited and built again. Computed fields such as track
 * offsets, disk size and record counts come from the collected records unless a caller has set a
 * value of its own, which makes inconsistent images possible on purpose. Free functions join
 * several built images into one file, supply fill data and move bytes to and from disk.
 */
#include "testkit/d88_image_builder.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace d88test {

namespace {

// Stores the low byte first, so 0x1234 becomes 34 12. Both bytes must already exist in `out`,
// since nothing here grows it.
void putLe16(Bytes& out, std::size_t at, std::uint16_t value)
{
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void putLe32(Bytes& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Compares the four id bytes only; `at.track` plays no part, so the caller must already have
// picked the track.
bool hasIds(const SectorRecord& record, const SectorAddress& at)
{
    return record.c == at.c && record.h == at.h && record.r == at.r && record.n == at.n;
}

}  // namespace

bool sameSector(const SectorAddress& a, const SectorAddress& b)
{
    return a.track == b.track && a.c == b.c && a.h == b.h && a.r == b.r && a.n == b.n;
}

// Past `lastId` the run moves to the next track and the other head, and the cylinder grows only
// when leaving head 1. With ids 1 to 16, track 0 (c 0, h 0, r 16) leads to track 1 (c 0, h 1, r
// 1), and its last sector to track 2 (c 1, h 0, r 1). The end is tested by equality, so a run must
// start at or below `lastId`.
SectorAddress nextInRun(const SectorAddress& at, int firstId, int lastId)
{
    SectorAddress next = at;
    if (at.r != lastId) {
        ++next.r;
        return next;
    }
    ++next.track;
    if (at.h == 0) {
        next.h = 1;
    } else {
        next.h = 0;
        ++next.c;
    }
    next.r = firstId;
    return next;
}

ImageBuilder& ImageBuilder::name(const std::string& text)
{
    name_ = text.substr(0, 16);
    return *this;
}

ImageBuilder& ImageBuilder::media(std::uint8_t type)
{
    media_ = type;
    return *this;
}

ImageBuilder& ImageBuilder::writeProtection(std::uint8_t value)
{
    writeProtection_ = value;
    return *this;
}

ImageBuilder& ImageBuilder::diskSize(std::int32_t size)
{
    diskSize_ = size;
    return *this;
}

ImageBuilder& ImageBuilder::trackOffset(int track, std::int32_t offset)
{
    trackOffsets_[track] = offset;
    return *this;
}

ImageBuilder& ImageBuilder::headerByte(int offset, std::uint8_t value)
{
    headerBytes_[offset] = value;
    return *this;
}

ImageBuilder& ImageBuilder::shortTrackTable()
{
    shortTrackTable_ = true;
    return *this;
}

// Appends without looking for duplicates, so a track can hold two records with equal ids. The
// returned reference points into the track's vector: use it before adding to or removing from the
// same track.
SectorRecord& ImageBuilder::addSector(int track, const SectorRecord& record)
{
    if (track < 0 || track >= trackCount) {
        throw std::out_of_range("track index");
    }
    auto& records = tracks_[track];
    records.push_back(record);
    return records.back();
}

SectorRecord& ImageBuilder::addSector(int track, int c, int h, int r, int n, const Bytes& data)
{
    SectorRecord record;
    record.c = static_cast<std::uint8_t>(c);
    record.h = static_cast<std::uint8_t>(h);
    record.r = static_cast<std::uint8_t>(r);
    record.n = static_cast<std::uint8_t>(n);
    record.data = data;
    return addSector(track, record);
}

SectorRecord& ImageBuilder::addSector(const SectorAddress& at, const Bytes& data)
{
    return addSector(at.track, at.c, at.h, at.r, at.n, data);
}

// Both track bounds are inclusive. Track 5 gets cylinder 2, head 1, and n = 1 gives 256 zero bytes
// per sector. Existing records stay, with the new ones after them.
ImageBuilder& ImageBuilder::formatTracks(int first, int last, int sectorsPerTrack, int n)
{
    for (int track = first; track <= last; ++track) {
        for (int r = 1; r <= sectorsPerTrack; ++r) {
            addSector(track, track / 2, track % 2, r, n, Bytes(std::size_t{128} << n, 0));
        }
    }
    return *this;
}

SectorRecord* ImageBuilder::findSector(int track, int c, int h, int r, int n)
{
    auto found = tracks_.find(track);
    if (found == tracks_.end()) {
        return nullptr;
    }
    for (SectorRecord& record : found->second) {
        if (hasIds(record, SectorAddress{track, c, h, r, n})) {
            return &record;
        }
    }
    return nullptr;
}

SectorRecord* ImageBuilder::findSector(const SectorAddress& at)
{
    return findSector(at.track, at.c, at.h, at.r, at.n);
}

// Removes the first match only. A track left empty keeps its entry, which build() skips.
bool ImageBuilder::removeSector(const SectorAddress& at)
{
    auto found = tracks_.find(at.track);
    if (found == tracks_.end()) {
        return false;
    }
    std::vector<SectorRecord>& records = found->second;
    for (auto record = records.begin(); record != records.end(); ++record) {
        if (hasIds(*record, at)) {
            records.erase(record);
            return true;
        }
    }
    return false;
}

// With n = 1, 300 bytes fill one sector and the first 44 bytes of the next; the rest of that
// sector keeps what it held.
ImageBuilder& ImageBuilder::writeRun(const SectorAddress& start, const Bytes& bytes, int firstId, int lastId)
{
    const std::size_t sectorSize = std::size_t{128} << start.n;
    SectorAddress at = start;
    for (std::size_t done = 0; done < bytes.size(); done += sectorSize) {
        SectorRecord* record = findSector(at);
        if (record == nullptr) {
            record = &addSector(at, Bytes(sectorSize, 0));
        }
        for (std::size_t i = 0; i < sectorSize && done + i < bytes.size(); ++i) {
            // at() throws if an existing record holds less data than the run needs.
            record->data.at(i) = bytes[done + i];
        }
        at = nextInRun(at, firstId, lastId);
    }
    return *this;
}

Bytes ImageBuilder::build() const
{
    Bytes out(shortTrackTable_ ? shortHeaderSize : headerSize, 0);
    for (std::size_t i = 0; i < name_.size(); ++i) {
        out[i] = static_cast<std::uint8_t>(name_[i]);
    }
    out[0x1A] = writeProtection_;
    out[0x1B] = media_;
    for (const auto& [track, records] : tracks_) {
        if (records.empty()) {
            continue;
        }
        if (shortTrackTable_ && track >= 160) {
            throw std::logic_error("track past a 160-entry table");
        }
        // The size before the first record is appended is the track's offset within this image.
        putLe32(out, 0x20 + 4 * static_cast<std::size_t>(track), static_cast<std::uint32_t>(out.size()));
        for (const SectorRecord& record : records) {
            const std::size_t at = out.size();
            out.resize(at + 16, 0);
            out[at] = record.c;
            out[at + 1] = record.h;
            out[at + 2] = record.r;
            out[at + 3] = record.n;
            // An explicit count or data size wins over the real one, without changing the bytes
            // that follow.
            putLe16(out, at + 4, record.sectorCount.value_or(static_cast<std::uint16_t>(records.size())));
            out[at + 6] = record.density;
            out[at + 7] = record.deleted;
            out[at + 8] = record.status;
            putLe16(out, at + 14, record.dataSize.value_or(static_cast<std::uint16_t>(record.data.size())));
            out.insert(out.end(), record.data.begin(), record.data.end());
        }
    }
    for (const auto& [track, offset] : trackOffsets_) {
        putLe32(out, 0x20 + 4 * static_cast<std::size_t>(track), static_cast<std::uint32_t>(offset));
    }
    putLe32(out, 0x1C, static_cast<std::uint32_t>(diskSize_.value_or(static_cast<std::int32_t>(out.size()))));
    // Applied last, so these bytes override every field written above.
    for (const auto& [offset, value] : headerBytes_) {
        out.at(static_cast<std::size_t>(offset)) = value;
    }
    return out;
}

Bytes joinImages(const std::vector<Bytes>& images)
{
    Bytes out;
    for (const Bytes& image : images) {
        out.insert(out.end(), image.begin(), image.end());
    }
    return out;
}

Bytes d88Of(const std::vector<ImageBuilder>& images)
{
    std::vector<Bytes> built;
    for (const ImageBuilder& image : images) {
        built.push_back(image.build());
    }
    return joinImages(built);
}

Bytes repeated(std::uint8_t value, std::size_t count)
{
    return Bytes(count, value);
}

Bytes pattern(std::size_t count, unsigned seed)
{
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The period of 251 differs from the sector sizes: with seed 0, bytes 0 and 256 are 0 and
        // 5, so swapped sectors show up.
        out[i] = static_cast<std::uint8_t>((i + seed) % 251);
    }
    return out;
}

void writeFileBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

Bytes readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace d88test
