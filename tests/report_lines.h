#pragma once

#include <string>
#include <vector>

#include "testkit/d88_image_builder.h"
#include "tests/process_runner.h"

// Running kestrel-inspect and picking lines out of its report.
namespace d88test {

#ifdef KESTREL_INSPECT_PATH
// Runs kestrel-inspect with `options` on the bytes as a D88 file of their
// own, in a folder of its own.
inline ProcessResult inspect(const Bytes& d88, std::vector<std::string> options = {})
{
    const D88File file(d88);
    ScratchDir work;
    options.push_back(file.path());
    return runProcess(KESTREL_INSPECT_PATH, options, work.path());
}
#endif

// The lines about one image, without their "image N: ".
std::vector<std::string> imageLines(const std::string& out, int image);
// The lines whose text starts with `start`.
std::vector<std::string> linesStarting(const std::vector<std::string>& lines, const std::string& start);

}  // namespace d88test
