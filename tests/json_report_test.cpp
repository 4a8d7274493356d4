// The JSON document stays one document when the memory runs out part-way
// through a file's report: the run then ends that file with its error, and
// what was begun of it is closed, not left open.
#include "inspect/json_report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "reader/d88_reader.h"
#include "kestrel/extraction_run.h"
#include "kestrel/work_buffer.h"
#include "inspect/extractor_state.h"
#include "inspect/inspect_report.h"
#include "testkit/d88_image_builder.h"
#include "testkit/kestrel_disks.h"
#include "testkit/scratch_folder.h"

namespace {

// The allocations still to succeed before one fails; below 0, none fails.
long allocationsLeft = -1;

void* allocate(std::size_t size)
{
    if (allocationsLeft == 0) {
        allocationsLeft = -1;
        throw std::bad_alloc();
    }
    if (allocationsLeft > 0) {
        --allocationsLeft;
    }
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

}  // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    return allocate(size);
}

// The nothrow forms too (std::stable_sort's buffer takes one), so that every
// block freed here came from malloc.
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* memory, const std::nothrow_t& /*tag*/) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, const std::nothrow_t& /*tag*/) noexcept
{
    std::free(memory);
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t /*size*/) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t /*size*/) noexcept
{
    std::free(memory);
}

namespace {

std::string contentsOf(std::FILE* file)
{
    std::string text;
    std::rewind(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        text += static_cast<char>(c);
    }
    return text;
}

// How the report of one file went when its allocation `allowed` failed.
enum Outcome : int { failedSoundly = 0, brokenDocument = 1, noFailure = 2 };

// The document of a file of one image, the report's allocation `allowed`
// failing; a failure ends the file as the run does.
Outcome reportWithFailure(const std::string& path, std::int64_t size, const ImageReport& report, D88Reader& reader,
                          long allowed)
{
    std::FILE* out = std::tmpfile();
    if (out == nullptr) {
        return brokenDocument;
    }
    bool failed = false;
    {
        JsonReport json(out, "1.0.0");
        allocationsLeft = allowed;
        try {
            json.fileStart(path, size, 1);
            json.image(report, reader, false);
            json.fileEnd(path, FileEnd{});
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        allocationsLeft = -1;
        if (failed) {
            json.fileOutOfMemory(path);
        }
        json.finish(failed ? 1 : 0);
    }
    const std::string text = contentsOf(out);
    (void)std::fclose(out);
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || document["files"].size() != 1) {
        return brokenDocument;
    }
    if (!failed) {
        return noFailure;
    }
    const nlohmann::json& file = document["files"][0];
    return file["path"] == path && file["error"] == "out of memory" && document["status"] == 1 ? failedSoundly
                                                                                               : brokenDocument;
}

TEST(JsonReport, StaysOneDocumentWhenAFileRunsOutOfMemory)
{
    d88test::ScratchDir dir;
    const std::string path = (dir.path() / "data.d88").string();
    const d88test::Bytes file = d88test::dataDisk(d88test::sampleDataFiles()).build();
    d88test::writeFileBytes(path, file);
    D88Reader reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    static WorkBuffer workBuffer{};
    ExtractionRun run{reader, workBuffer};
    ExtractorState state;
    const auto size = static_cast<std::int64_t>(file.size());
    const ImageReport report = reportImage(run, 0, size, state);

    // Each allocation of the file's part of the document fails in turn, in
    // a child: one that fails inside a JSON value's destructor (the library
    // allocates there) ends the child, and proves nothing about the writer.
    int failedSoundlyCount = 0;
    for (long allowed = 0;; ++allowed) {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The library's word on an abort is no news here.
            (void)std::freopen("/dev/null", "w", stderr);
            ::_exit(reportWithFailure(path, size, report, reader, allowed));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (!WIFEXITED(status)) {
            continue;
        }
        const int outcome = WEXITSTATUS(status);
        if (outcome == noFailure) {
            break;
        }
        EXPECT_EQ(outcome, failedSoundly) << "allocation " << allowed;
        failedSoundlyCount += outcome == failedSoundly ? 1 : 0;
    }
    EXPECT_GT(failedSoundlyCount, 0);
}

}  // namespace
