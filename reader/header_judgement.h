#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reader/d88_reader.h"

// Whether the images of a file look like what D88 writers produce, judged
// from their headers, track tables and the walks over their tracks.
//
// An image is not D88 (it is not read as one) when its disk size is
// smaller than a header, or when none of its non-zero track offsets, or
// fewer than half of them, lie inside the image past the track table and
// lead to a record header (exactly half is still D88; offsets the end of
// the file cuts off count neither way; an image with no track at all is a
// blank disk). Otherwise it is D88,
// with a finding for each thing a sound writer would not have written.

// What a finding is about; its name (findingKindName) is a stable key.
enum class FindingKind {
    diskSizePastFileEnd,
    mediaType,
    writeProtection,
    trackOffsetInHeader,
    trackOffsetPastImage,
    dataSizeNotSectorSize,
    walkEndsEarly,
    walkPastImage,
    walkIntoNextTrack,
    trailingBytes,
};

struct HeaderFinding {
    FindingKind kind;
    std::string text;  // in words, without the "image N: " of a report line
    std::vector<int> tracks;  // the tracks it is about, if any
};

struct ImageJudgement {
    bool d88 = true;
    std::string notD88Reason;  // when !d88: why, in words
    std::vector<HeaderFinding> findings;
};

struct FileJudgement {
    // Some image of the file is D88.
    bool d88 = false;
    // When !d88: why, in words ("the file is empty", ...).
    std::string notD88Reason;
    std::vector<ImageJudgement> images;
    // What lies after the images (trailing bytes).
    std::vector<HeaderFinding> findings;
};

// Judges the selected image of `reader`, whose file is `fileSize` bytes
// long. Leaves the selection as it is.
ImageJudgement judgeSelectedImage(D88Reader& reader, std::int64_t fileSize);

// The findings of the file beyond its images: bytes after the last image
// that are not an image (none after a 64th image: what follows it is the
// reader's imagesPastLimit). Needs no selection.
std::vector<HeaderFinding> judgeFileEnd(const D88Reader& reader, std::int64_t fileSize, int lastDiskSize);

// Whether the file as a whole is D88, from its images' judgements: why not
// (empty, shorter than a header, of the size of a raw sector dump, no
// image a D88 writer makes), or an empty text when it is.
std::string fileNotD88Reason(std::int64_t fileSize, const std::vector<ImageJudgement>& images);

// Selects each image in turn and judges it, and the file; the last image
// stays selected.
FileJudgement judgeFile(D88Reader& reader, std::int64_t fileSize);

const char* findingKindName(FindingKind kind);
