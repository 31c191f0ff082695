// The build's output rules that need no App: step lines, and the build log's name, header
// and opening. out() and setReason() apply them to the App.
#pragma once
#include <re2/re2.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "app/app.h"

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

// "<name>-YYYYMMDD-HHMMSS.log" in local time.
std::string buildLogName(const std::string& name, clock_time t);
std::string buildLogHeader(const std::string& repo, const std::string& commit, const std::string& game,
                           const std::string& dir);
// Opens (emptied, 0666 before the umask) the log at path; null when it cannot be opened.
logFile openBuildLog(const std::string& path);
