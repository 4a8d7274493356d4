/*
 * Turns the argument vector into a StoreOptions value. Options are read first, then the operands
 * that getopt_long leaves at the end, and last the rule that exactly one of the two output choices
 * is given. The first problem ends the parsing with error set, and help or version ends it early
 * with no further checks. The strings in the result point into argv or to literals, so argv must
 * outlive it.
 */
#include "store/store_options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>

#include "reader/d88_reader.h"

namespace {

// Values from 256 on cannot collide with a short option's character.
enum LongOnly : int { inPlaceOption = 256, helpOption, versionOption };

constexpr option longOptions[] = {
    {"image", required_argument, nullptr, 'i'},
    {"output", required_argument, nullptr, 'o'},
    {"in-place", no_argument, nullptr, inPlaceOption},
    {"help", no_argument, nullptr, helpOption},
    {"version", no_argument, nullptr, versionOption},
    {nullptr, 0, nullptr, 0},
};

// An image number as kestrel-inspect prints it: decimal digits only.
bool parseImageNumber(const char* text, int& number)
{
    // strtol would accept leading blanks and a sign, so " 5", "+5" and "-1" are turned away here;
    // a negative number would otherwise pass the upper limit below.
    if (text == nullptr || text[0] < '0' || text[0] > '9') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // errno catches a number too large for a long, and the end pointer catches trailing text such
    // as "5x".
    if (errno != 0 || *end != '\0' || value >= D88Reader::maxImages) {
        return false;
    }
    number = static_cast<int>(value);
    return true;
}

StoreOptions usageError(StoreOptions options, const char* error, const char* argument = nullptr)
{
    options.error = error;
    options.errorArgument = argument;
    return options;
}

}  // namespace

StoreOptions parseStoreOptions(int argc, char** argv)
{
    StoreOptions options;
    // 0 starts getopt_long afresh (glibc and MinGW alike); its own messages
    // are replaced by the tool's.
    optind = 0;
    opterr = 0;
    for (;;) {
        // The leading colon makes getopt_long return ':' for an option without its value, which
        // keeps that case apart from an unknown option.
        const int option = getopt_long(argc, argv, ":i:o:", longOptions, nullptr);
        if (option == -1) {
            break;
        }
        switch (option) {
        case 'i':
            // A repeated -i is accepted and the last one counts, unlike a repeated -o.
            if (!parseImageNumber(optarg, options.image)) {
                return usageError(options, "not an image number (0 ... 63):", optarg);
            }
            break;
        case 'o':
            if (options.outputPath != nullptr) {
                return usageError(options, "-o given twice");
            }
            options.outputPath = optarg;
            break;
        case inPlaceOption:
            options.inPlace = true;
            break;
        case helpOption:
            options.help = true;
            return options;
        case versionOption:
            options.version = true;
            return options;
        case ':':
            return usageError(options, "this option needs a value:", argv[optind - 1]);
        default:
            return usageError(options, "unknown option:", argv[optind - 1]);
        }
    }
    const int operands = argc - optind;
    if (operands < 1) {
        return usageError(options, "no D88 file given");
    }
    if (operands > 2) {
        return usageError(options, "more than a D88 file and a folder given");
    }
    options.d88Path = argv[optind];
    if (operands == 2) {
        options.folder = argv[optind + 1];
    }
    if (options.outputPath != nullptr && options.inPlace) {
        return usageError(options, "-o and --in-place cannot be given together");
    }
    if (options.outputPath == nullptr && !options.inPlace) {
        return usageError(options, "give -o OUT.d88 for a new file, or --in-place to replace the D88 file");
    }
    return options;
}
