#include <gtest/gtest.h>

#include "tests/d88_image_builder.h"
#include "tests/kestrel_disks.h"
#include "tests/process_runner.h"

using namespace d88test;

TEST(ExtractEndToEnd, Placeholder)
{
    ScratchDir dir;
    const ProcessResult result = runProcess(KESTREL_EXTRACT_PATH, {}, dir.path());
    EXPECT_EQ(result.status, 1);
}
