#include "inspect/sector_listing.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "reader/image_facts.h"
#include "kestrel/sector_flags.h"

namespace {

// Records listed one by one, of which every sampleStep-th is kept.
constexpr std::size_t sampleStep = 16;

// "1st", "2nd", "3rd", "4th", "11th", "12th", "13th", "21st", ...
std::string ordinal(int number)
{
    const int lastTwo = number % 100;
    const int last = number % 10;
    const char* suffix = "th";
    if (lastTwo < 11 || lastTwo > 13) {
        suffix = last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th";
    }
    return std::to_string(number) + suffix;
}

}  // namespace

void SectorListing::listImage(ReportPrinter& report, D88Reader& reader, int image)
{
    const int tableLength = trackTableLength(reader);
    for (int track = 0; track < tableLength; ++track) {
        const int length = reader.walkLength(track);
        if (length > 0) {
            listWalk(report, reader, image, track, static_cast<std::size_t>(length));
        }
    }
}

void SectorListing::listWalk(ReportPrinter& report, D88Reader& reader, int image, int track, std::size_t length)
{
    // The walk's records are read a few at a time, as they are listed: a
    // stretch named by an earlier listing costs nothing.
    constexpr int chunk = 64;
    walk_.resize(chunk);
    std::size_t chunkStart = 0;
    std::size_t chunkLength = 0;
    // A walk that meets a record listed before goes on through that
    // listing's records: each piece of the walk is either records not met
    // before, listed one by one, or a stretch of an earlier listing.
    enum class Last { nothing, record, stretch } last = Last::nothing;
    for (std::size_t i = 0; i < length;) {
        if (i < chunkStart || i >= chunkStart + chunkLength) {
            chunkStart = i;
            chunkLength = static_cast<std::size_t>(
                reader.listSectorRecords(track, static_cast<int>(i), walk_.data(), chunk));
            if (chunkLength == 0) {
                break;  // the file gave out under the walk
            }
        }
        const D88SectorRecord& record = walk_[i - chunkStart];
        const auto seen = listed_.find(record.fileOffset);
        if (seen != listed_.end()) {
            const Listed from = seen->second;
            const std::size_t rest = static_cast<std::size_t>(from.walkLength - from.index);
            const std::size_t taken = std::min(length - i, rest);
            if (last != Last::nothing) {
                report.add("; then");
            } else if (taken == length) {
                // The whole walk is part of one listed before.
                report.add("track %d:", track);
            } else {
                report.add("track %d sectors:", track);
            }
            report.add(" the records of image %d track %d from its %s record", from.image, from.track,
                       ordinal(from.index + 1).c_str());
            if (taken < rest) {
                report.add(" to its %s", ordinal(from.index + static_cast<int>(taken)).c_str());
            }
            last = Last::stretch;
            i += taken;
            continue;
        }
        if (last == Last::nothing) {
            report.add("track %d sectors:", track);
        }
        report.add("%s C%d H%d R%d N%d", last == Last::record ? "," : last == Last::stretch ? "; then" : "", record.c,
                   record.h, record.r, record.n);
        if (sectorFlagged(record)) {
            report.add(" (%s)", flagWords(record).c_str());
        }
        if (i % sampleStep == 0) {
            listed_.emplace(record.fileOffset,
                            Listed{image, track, static_cast<std::int32_t>(i), static_cast<std::int32_t>(length)});
        }
        last = Last::record;
        ++i;
    }
    report.end();
}
