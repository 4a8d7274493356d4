#pragma once

#include <gtest/gtest.h>

#include <string>

#include "reader/d88_reader.h"
#include "testkit/d88_image_builder.h"
#include "testkit/scratch_folder.h"

// A reader and a folder of its own for the D88 files the reader's tests
// write; the reader is closed after each test.
class ReaderFixture : public ::testing::Test {
protected:
    void TearDown() override { reader.close(); }

    std::string pathFor(const std::string& name) const { return (scratch.path() / name).string(); }

    // Writes the bytes as `name` in the folder; returns its path.
    std::string writeFile(const d88test::Bytes& bytes, const std::string& name = "disk.d88") const
    {
        const std::string written = pathFor(name);
        d88test::writeFileBytes(written, bytes);
        return written;
    }

    // Writes the bytes as disk.d88, at `diskPath`, and opens them.
    void open(const d88test::Bytes& bytes)
    {
        diskPath = writeFile(bytes);
        ASSERT_TRUE(reader.open(diskPath.c_str()));
    }

    d88test::ScratchDir scratch;
    std::string diskPath;
    D88Reader reader;
};
