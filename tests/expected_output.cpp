/*
 * Builds expected output from numbers: musNames collects names from musName, and cutting makes
 * them lines.
 */
#include "tests/expected_output.h"

#include <cstdio>

namespace d88test {

std::string musName(int number, char form)
{
    // Exactly fits a 32-bit int's longest name: 3 letters, 11 characters, form and terminator.
    char name[16];
    std::snprintf(name, sizeof name, "MUS%02d%c", number, form);
    return name;
}

std::vector<std::string> musNames(int first, int count, char form)
{
    std::vector<std::string> names;
    // A count of zero or less yields no names.
    for (int number = first; number < first + count; ++number) {
        names.push_back(musName(number, form));
    }
    return names;
}

std::string cutting(const std::vector<std::string>& names)
{
    std::string lines;
    for (const std::string& name : names) {
        lines += "cutting ... " + name + "\n";
    }
    return lines;
}

}  // namespace d88test
