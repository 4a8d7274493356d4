/*
 * Picks lines out of a report by how they start: imageLines splits the text and strips one image's
 * prefix, and linesStarting can narrow its result further, both keeping the order.
 */
#include "tests/report_lines.h"

#include <sstream>

namespace d88test {

std::vector<std::string> imageLines(const std::string& out, int image)
{
    // The colon keeps image 1 from matching the lines of image 10.
    const std::string prefix = "image " + std::to_string(image) + ": ";
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line.substr(prefix.size()));
        }
    }
    return lines;
}

std::vector<std::string> linesStarting(const std::vector<std::string>& lines, const std::string& start)
{
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.rfind(start, 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

}  // namespace d88test
