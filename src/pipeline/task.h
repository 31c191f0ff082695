// Which build the running thread works for. The build task records its build's number and
// cancel flag here, so a task that a newer build has replaced touches nothing of it.
// Internal to src/pipeline.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/app.h"

struct buildTask {
  uint64_t gen = 0;  // 0 on every thread that is not a build task
  std::shared_ptr<std::atomic<bool>> stop;
  clock_time began{};
  std::string log;
};
extern thread_local buildTask thisTask;

// True when this thread may write the current build's fields. Needs mu.
inline bool currentLocked(const App& a) { return thisTask.gen == 0 || thisTask.gen == a.gen; }
