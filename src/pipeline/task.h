// What a build task works on and which build it works for: build() fills its plan and number
// on the frame thread, the task owns the copy, so nothing the player does meanwhile (a folder
// chosen, another project picked) reaches it, and a task a newer build replaced touches
// nothing of that build. Internal to src/pipeline.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"
#include "pipeline/lock.h"
#include "pipeline/output.h"

struct plan {
  std::vector<source> srcs;       // the project's own source first, at the revision
  std::string root;               // the build root: each source unpacks into its folder under it
  std::string dir;                // the project's folder, where the setup runs
  std::vector<std::string> argv;  // the setup command, {game} and {choices} filled; empty: none here
  std::string rev;                // the revision, saved as built when the build succeeds
  std::vector<std::string> needs; // commands the setup calls, looked up before any download
  std::string needsHint;          // how to install them, said after their names
  int64_t keepBytes = 0;          // room the build takes beyond its sources
  std::vector<std::string> saves; // the save patterns, copied first when savesRev is set
  std::string savesRev;           // the revision last built, when this build is at another
  std::string backups;            // where the project's copies of its saves go
};

struct buildTask {
  uint64_t gen = 0;  // 0 on every thread that is not a build task
  std::shared_ptr<std::atomic<bool>> stop;
  clock_time began{};
  std::string log;
  std::shared_ptr<logBound> logged = std::make_shared<logBound>();  // what its log has taken
  std::shared_ptr<projectLock> lock;  // the project's, held until the task's end
  plan work;
  std::vector<sourceRecord> archives;  // what each downloaded source came from, for the state
};
extern thread_local buildTask thisTask;
// Held by whatever writes into the source folders (a build's downloads, a removal), so a
// cancelled task still leaving is waited for rather than raced.
std::mutex& sourcesLock();

// True when this thread may write the current build's fields. Needs mu.
inline bool currentLocked(const App& a) { return thisTask.gen == 0 || thisTask.gen == a.gen; }
