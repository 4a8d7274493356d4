/*
 * Turns the arguments into InspectOptions with getopt_long. Options are taken one by one; help,
 * version or the first error ends the parsing at once, and otherwise the arguments left over
 * become the paths. getopt_long keeps its place and its findings in globals, so two parses must
 * not overlap, and whatIsWrong must be called before another getopt_long call changes optopt.
 */
#include "inspect/inspect_options.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "kestrel/quoted_name.h"

namespace {

// Starts above the range of a byte, so that a long option's value in optopt cannot be taken for a
// short option's letter.
enum Option { sectorsOption = 256, checkOption, jsonOption, encodingOption, helpOption, versionOption };

// With a null flag, getopt_long returns the entry's last value. The all-zero entry ends the table.
constexpr struct option longOptions[] = {
    {"sectors", no_argument, nullptr, sectorsOption},
    {"check", no_argument, nullptr, checkOption},
    {"json", no_argument, nullptr, jsonOption},
    {"encoding", required_argument, nullptr, encodingOption},
    {"help", no_argument, nullptr, helpOption},
    {"version", no_argument, nullptr, versionOption},
    {nullptr, 0, nullptr, 0},
};

// The option as the user wrote it, without any "=VALUE".
std::string optionWritten(const char* argument)
{
    const char* equals = std::strchr(argument, '=');
    return equals != nullptr ? std::string(argument, equals) : std::string(argument);
}

// After getopt_long found fault with an option: what it was. `last` is the
// argument it looked at last, which for a long option is the option.
std::string whatIsWrong(const char* last)
{
    // A known option used wrongly leaves its value in optopt: "--json=1" leaves jsonOption and
    // gives "option --json takes no value".
    const struct option* known = std::find_if(std::begin(longOptions), std::end(longOptions),
                                              [](const struct option& o) {
                                                  // The end entry's value is 0, as is optopt after an
                                                  // unknown long option; without the name test the two
                                                  // would match and a null name be used.
                                                  return o.name != nullptr && o.val == optopt;
                                              });
    if (known != std::end(longOptions)) {
        return std::string("option --") + known->name
            + (known->has_arg == required_argument ? " needs a value" : " takes no value");
    }
    if (optopt != 0) {
        const std::string shortOption = std::string("-") + static_cast<char>(optopt);
        return std::string("unknown option ") + QuotedName{shortOption.c_str()}.text();
    }
    const std::string written = optionWritten(last);
    return std::string("unknown option ") + QuotedName{written.c_str()}.text();
}

}  // namespace

InspectOptions parseInspectOptions(int argc, const char* const* argv)
{
    InspectOptions options;
    // getopt_long may reorder what it is given: it gets a copy, ended by a
    // null pointer as argv is.
    std::vector<char*> arguments;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) {
        arguments.push_back(const_cast<char*>(argv[i]));
    }
    if (arguments.empty()) {
        arguments.push_back(const_cast<char*>("kestrel-inspect"));
    }
    const int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);

    // 0 starts getopt afresh, for a second run in one process.
    optind = 0;
    // Keeps getopt_long from printing messages of its own; the error goes back in the options.
    opterr = 0;
    for (;;) {
        const int option = getopt_long(count, arguments.data(), "", longOptions, nullptr);
        if (option == -1) {
            break;
        }
        switch (option) {
        case sectorsOption:
            options.listSectors = true;
            break;
        case checkOption:
            options.check = true;
            break;
        case jsonOption:
            options.json = true;
            break;
        case encodingOption:
            if (!parseEncodingChoice(optarg, options.encoding)) {
                options.error = std::string("unknown encoding ") + QuotedName{optarg}.text()
                    + ": auto, shift_jis or utf-8";
                return options;
            }
            break;
        case helpOption:
            options.help = true;
            return options;
        case versionOption:
            options.version = true;
            return options;
        default:
            // optind has already moved past a faulty long option, so that option is the argument
            // before it.
            options.error = whatIsWrong(arguments[static_cast<std::size_t>(optind > 0 ? optind - 1 : 0)]);
            return options;
        }
    }
    // The copy has been reordered by now, so paths written between options stand here too.
    for (int i = optind; i < count; ++i) {
        options.paths.emplace_back(arguments[static_cast<std::size_t>(i)]);
    }
    if (options.paths.empty()) {
        options.error = "no D88 file given";
    } else if (std::count(options.paths.begin(), options.paths.end(), "-") > 1) {
        options.error = "the standard input ('-') can be read only once";
    }
    return options;
}
