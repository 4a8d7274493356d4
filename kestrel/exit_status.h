#pragma once

// The exit statuses of both tools.
inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;
// kestrel-inspect --check: a read of a plan meets a flagged sector.
inline constexpr int exitFlagged = 2;
