// The build's output rules that need no App: step lines, and the build log's name, header
// and opening. A buildRun (pipeline/task.h) applies them to the App's view.
#pragma once
#include <re2/re2.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/clock.h"
#include "app/log_file.h"

// The most an on-screen line holds: what a line brings past it (before its line end) is in
// the build log only, so a setup that never ends its line cannot fill the memory.
inline constexpr size_t maxLineBytes = 4096;

// A numbered step line of the setup's output, matched on the trimmed line.
const RE2& stepRe();
struct stepLine {
  int64_t step = 0, steps = 0;
  std::string text;
};
// The step of `line` when it is one; numbers too large read as INT64_MAX.
bool readStep(std::string_view line, stepLine& s);

// "<name>-YYYYMMDD-HHMMSS.log" in local time; with `n` > 1, "-n" before ".log".
std::string buildLogName(const std::string& name, clock_time t, int n = 1);
std::string buildLogHeader(const std::string& repo, const std::string& commit, const std::string& game,
                           const std::string& dir);
// Creates a new log for a build of `name` started at `t` in `folder` (0666 before the umask)
// under the first of its names that nothing holds yet: a log is never opened twice, nor an
// older one replaced. Its path goes to `path`, the first name when none could be made; null
// then.
struct closeFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using ownedLog = std::unique_ptr<std::FILE, closeFile>;
ownedLog openBuildLog(const std::string& folder, const std::string& name, clock_time t, std::string& path);

// The build log's bound: past `max` bytes it says so in a line and grows no more, while the
// newest `tailMax` bytes of what follows are kept in memory for end() to write, so the end of
// a flood is in the log. The task writes through it; its end or the window's close ends it,
// under its own lock, and nothing is written after that: whichever ends it writes the log's
// last line.
struct logBound {
  int64_t max = 256ll << 20, tailMax = 2ll << 20;
  void write(logFile f, std::string_view s);
  // Writes what was kept past the bound, if anything, and says how much was left out; the
  // first call only, which alone returns true.
  bool end(logFile f);

 private:
  std::mutex mu;
  bool ended = false;
  int64_t written = 0, dropped = 0;
  std::string tail;
};
