// Internal to src/term on POSIX: what a child process is started with, and the code the
// forked child runs up to its exec (async-signal-safe calls only), shared by Start, Command
// and the setup's reaper (reaper_posix.cpp).
#pragma once
#include <string>
#include <vector>

namespace term::posix {

struct Child {
  std::string path;                               // absolute, from lookPath
  std::vector<std::string> argv;                  // argv[0] is the name as given
  std::string dir;                                // empty: stay
  const std::vector<std::string>* env = nullptr;  // null: the launcher's own
  int stdio[3] = {-1, -1, -1};                    // -1: /dev/null
  int tty = -1;  // when set: a session of its own with this terminal as the controlling one
  // A session of its own without a terminal, with hang-up, interrupt and termination ignored:
  // a signal to the launcher's group (a closed terminal, Ctrl+C) does not reach it.
  bool detached = false;
  // Descriptors the program keeps, placed at 3, 4, ...; kReport stands for the pipe that
  // tells what failed before the exec, kept open past it for a child of the program's own.
  std::vector<int> keep;
};
inline constexpr int kReport = -2;

enum Stage : int { kSession = 1, kTerminal, kStdio, kChdir, kExec, kFork };

// Tells the stage and errno through `report`, then ends the child with 127.
[[noreturn]] void childFail(int report, int stage);
[[noreturn]] void childMain(const Child& c, char* const* argv, char* const* envp, int report);

// The setup's reaper is this program started again with this as its first argument and
// the setup's folder, path and argv after it; it gets four descriptors at 3 to 6: the
// terminal, the report pipe, the status pipe (it writes the setup's pid, then its wait
// status) and the release pipe (its end lets the reaper go; before the setup's end, it
// tells that the launcher is gone, and the reaper ends the tree below it first).
inline constexpr const char* kReaperFlag = "--corvane-setup-reaper";
inline constexpr const char* kSelf = "/proc/self/exe";
enum ReaperFd : int { kReaperTty = 3, kReaperReport, kReaperStatus, kReaperRelease };
// True when the program can start itself again (Start's only link to the reaper's file).
bool reaperUsable();

}  // namespace term::posix
