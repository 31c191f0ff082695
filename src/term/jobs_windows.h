// Internal to src/term on Windows: the two jobs of a started setup. Its own job holds its
// tree; a process that leaves it (CREATE_BREAKAWAY_FROM_JOB, as some compiler servers are
// started) is found through the process snapshot by its parent, a process that was in one of
// the jobs, and caught into the second, strays. Both end the processes in them when the
// launcher dies, Kill ends both, and an ordinary end lets what is left run on, free to leave.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/handle.h"

namespace term {

class setupJobs {
 public:
  // Both jobs, or null when the system gives none.
  static std::shared_ptr<setupJobs> make();
  ~setupJobs();
  setupJobs(const setupJobs&) = delete;
  setupJobs& operator=(const setupJobs&) = delete;

  // Puts the setup (still suspended) in its job and notes it; false when it cannot be.
  bool take(HANDLE process);
  // Looks for strays every so often until ended or released.
  void watch();
  // Ends both jobs and every stray, returning once they are gone (within a few seconds).
  void end();
  // The ordinary end: the watch stops and the jobs no longer end anything when closed.
  void release();

 private:
  setupJobs() = default;
  // A process that is or was in one of the jobs: a stray's parent is one of these, and was
  // running when the stray was created, so a reused process id is never taken for it.
  struct member {
    DWORD pid = 0;
    ULONGLONG created = 0;
    ULONGLONG exited = 0;  // once ended
    unique_handle handle;  // while running
  };
  // One look; how many strays it caught; mu held. `young`: leave alone one created within
  // the last tenth of a second.
  size_t catchStrays(bool young);
  void note(DWORD pid, ULONGLONG created, unique_handle h);
  void stopWatch();

  // Declared so that they close in the order job_, strays_, stop_, after the members.
  unique_handle stop_, strays_, job_;
  std::mutex mu_;
  std::vector<member> members_;
  std::vector<unique_handle> loose_;  // strays no job would take: ended one by one
  std::mutex watchMu_;
  std::thread watcher_;
};

}  // namespace term
