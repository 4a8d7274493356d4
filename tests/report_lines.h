#pragma once

#include <string>
#include <vector>

// Picking lines out of kestrel-inspect's report.
namespace d88test {

// The lines about one image, without their "image N: ".
std::vector<std::string> imageLines(const std::string& out, int image);
// The lines whose text starts with `start`.
std::vector<std::string> linesStarting(const std::vector<std::string>& lines, const std::string& start);

}  // namespace d88test
