#pragma once

#include "platform/file_system.h"

// The files this process has renamed into place. A name that holds one of
// them holds bytes of this run, nothing older: replacing it again needs no
// sync to keep what it held before the run. The list is bounded; a file
// left out of it is synced as any other would be, which costs time and
// nothing else.
namespace platform {

bool writtenByThisRun(const FileIdentity& file);

// `now` took the name that `before` had (`before` one of this run's or not).
void noteWritten(const FileIdentity& before, const FileIdentity& now);

}  // namespace platform
