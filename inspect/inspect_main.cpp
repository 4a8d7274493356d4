#include <cstdio>

#include "reader/d88_reader.h"
#include "inspect/inspect_run.h"
#include "kestrel/work_buffer.h"

namespace {

// As in kestrel-extract: one reader and one buffer for the life of the process.
D88Reader reader;
WorkBuffer workBuffer{};

}  // namespace

int main(int argc, char** argv)
{
    return runInspection(argc, argv, reader, workBuffer, stdout, stderr);
}
