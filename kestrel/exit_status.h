#pragma once

// The exit statuses of both tools.
inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;
