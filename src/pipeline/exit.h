// The exit codes a build ends with that are not its setup's: the setup's own are what it
// returned (0 to 2^32-1, 128 + a signal on POSIX), or term::kNoStatus when that was lost.
#pragma once
#include <cstdint>

// Ended by the player or for them: the Cancel button, the window's close, a newer build.
// The screen stays where the player is.
inline constexpr int64_t kCancelled = -2;
// Failed before its setup ran (a download, a tool, a thread that could not start): the
// reason set says why. The same value as term::kNoStatus; the reason tells them apart.
inline constexpr int64_t kNotRun = -1;
