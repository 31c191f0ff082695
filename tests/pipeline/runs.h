// A build run for the tests: the current build of an App on the plan of its project, as
// startBuild would begin it, without a thread; its log a file the test hands over, or none.
#pragma once
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "pipeline/task.h"

inline std::shared_ptr<buildRun> testRun(App& a, std::FILE* log = nullptr) {
  return beginRun(a, planFor(a.m, a.st, a.commit), ownedLog(log), a.logPath, std::chrono::system_clock::now());
}

// What the open log `f` holds so far.
inline std::string logText(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  return s;
}
