#include "extract/extract_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

WorkBuffer workBuffer{};

}  // namespace

// A process can be started with no argv[0] at all; the usage message then
// names the tool.
TEST(ExtractRun, UsageWithoutInvocationNameNamesTheTool)
{
    D88Reader reader;
    const char* const noArguments[] = {nullptr};
    testing::internal::CaptureStderr();
    const int status = runExtraction(0, noArguments, reader, workBuffer);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Usage: kestrel-extract [d88file]\n");
    EXPECT_EQ(status, 1);
}
