#include "extract/extract_options.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>

#include "kestrel/quoted_name.h"

namespace {

enum LongOnly : int { encodingOption = 256, helpOption, versionOption };

// A leading ':' makes getopt_long tell a missing value (':') from an
// unknown option ('?'), and say nothing itself.
constexpr char shortOptions[] = ":C:nl";
constexpr option longOptions[] = {
    {"directory", required_argument, nullptr, 'C'},
    {"no-clobber", no_argument, nullptr, 'n'},
    {"list", no_argument, nullptr, 'l'},
    {"encoding", required_argument, nullptr, encodingOption},
    {"help", no_argument, nullptr, helpOption},
    {"version", no_argument, nullptr, versionOption},
    {nullptr, 0, nullptr, 0},
};

bool isOurs(int code)
{
    return code == 'C' || code == 'n' || code == 'l' || code >= encodingOption;
}

// How the option getopt_long just refused was written: "-C" for a short
// one, the argument up to any '=' for a long one ("--directory", "--helpp").
// A long option's argument is always behind optind; a short one may be
// inside a cluster ("-nx") that optind has not yet passed.
std::string spelling(int argc, const std::vector<char*>& arguments, int code, bool missingValue)
{
    const char* last = optind > 0 && optind <= argc ? arguments[static_cast<std::size_t>(optind - 1)] : nullptr;
    if (last != nullptr && std::strncmp(last, "--", 2) == 0 && (missingValue || code == 0 || isOurs(code))) {
        const std::string text = last;
        return text.substr(0, text.find('='));
    }
    if (code > 0 && code < 128) {
        return std::string("-") + static_cast<char>(code);
    }
    return last != nullptr ? last : "";
}

// An argument as a message shows it: between single quotes, or quoted as
// names are when it holds bytes a terminal would obey.
std::string shown(const std::string& argument)
{
    return nameNeedsQuoting(argument.c_str()) ? std::string(QuotedName{argument.c_str()}.text()) : "'" + argument + "'";
}

// Whether the argument getopt_long just refused is a long option with "=".
bool givenAValue(int argc, const std::vector<char*>& arguments)
{
    const char* last = optind > 0 && optind <= argc ? arguments[static_cast<std::size_t>(optind - 1)] : nullptr;
    return last != nullptr && std::strncmp(last, "--", 2) == 0 && std::strchr(last, '=') != nullptr;
}

}  // namespace

ExtractOptions parseExtractOptions(int argc, const char* const* argv)
{
    ExtractOptions options;
    // getopt_long moves the pointers of the vector it is given (not the
    // strings): it gets a copy, so that the caller's stays as it was.
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(const_cast<char*>(argv[i]));  // NOLINT: only the pointers are reordered
    }
    arguments.push_back(nullptr);
    // optind 0 starts getopt_long afresh, as a second run in one process needs.
    optind = 0;
    opterr = 0;
    for (;;) {
        const int option = getopt_long(argc, arguments.data(), shortOptions, longOptions, nullptr);
        if (option == -1) {
            break;
        }
        switch (option) {
        case 'C':
            options.directory = optarg;
            break;
        case 'n':
            options.noClobber = true;
            break;
        case 'l':
            options.list = true;
            break;
        case encodingOption:
            if (!parseEncodingChoice(optarg, options.encoding)) {
                options.error = "unknown encoding " + shown(optarg) + ": auto, shift_jis or utf-8";
                return options;
            }
            break;
        case helpOption:
            options.help = true;
            break;
        case versionOption:
            options.version = true;
            break;
        case ':':
            // Some getopt_long give a long option's refused "=VALUE" this answer too.
            options.error = "option " + shown(spelling(argc, arguments, optopt, true))
                            + (givenAValue(argc, arguments) ? " takes no value" : " needs a value");
            return options;
        default:
            // An option of ours refused here was given a value it does not take.
            options.error = isOurs(optopt) ? "option " + shown(spelling(argc, arguments, optopt, false)) + " takes no value"
                                           : "unknown option " + shown(spelling(argc, arguments, optopt, false));
            return options;
        }
    }
    if (options.help || options.version) {
        return options;
    }
    for (int i = optind; i < argc; ++i) {
        options.files.push_back(arguments[static_cast<std::size_t>(i)]);
    }
    if (options.files.empty()) {
        options.error = "no D88 file given";
    } else if (std::count_if(options.files.begin(), options.files.end(),
                             [](const char* file) { return std::strcmp(file, "-") == 0; })
               > 1) {
        options.error = "the standard input ('-') can be read only once";
    }
    return options;
}
