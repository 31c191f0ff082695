// Internal to src/term on POSIX: ending a whole process tree, for Kill and for a reaper whose
// launcher is gone.
#pragma once
#include <sys/types.h>

#include <chrono>

namespace term::posix {

// Ends `root`, the members of its session and every descendant of those; with `reaper` not
// 0, every descendant of the reaper instead (the reaper itself lives on). Freezes the tree
// first, then kills it, and returns once none of it is left but zombies, or at `deadline`.
// Elsewhere than on Linux: SIGKILL to `root` and its process group. With `rootReaped`, the
// root has ended and been reaped: what it left is ended, never the process now under its pid.
void endTree(pid_t root, pid_t reaper, std::chrono::steady_clock::time_point deadline, bool rootReaped = false);

// The parent of `pid` as /proc tells it; 0 when it is gone (or elsewhere than on Linux).
pid_t parentOf(pid_t pid);

}  // namespace term::posix
