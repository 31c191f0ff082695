// Every thread the program starts: each runs with room of its own for the crash guard's
// handler, so a stack overflow on it is reported as one on the first thread is; and a thread
// the system cannot start is an error for the caller (fewer threads, or a sentence), never
// an abort.
#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

#include "base/error.h"

// Room for a crash handler on the calling thread while it lives: an alternate signal stack
// of its own (POSIX), a stack guarantee (Windows). Left out when there is no memory for it.
class crashRoom {
 public:
  static constexpr size_t kBytes = 64 * 1024;
  crashRoom();
  ~crashRoom();
  crashRoom(const crashRoom&) = delete;
  crashRoom& operator=(const crashRoom&) = delete;

 private:
  std::unique_ptr<char[]> stack_;
};

// Runs fn on a new thread with its crash room: the thread, or the system's error ("starting
// a thread: Resource temporarily unavailable"), and then fn is never run.
Result<std::thread> startThread(std::function<void()> fn);
// The same, the thread detached.
Status startDetached(std::function<void()> fn);

// For tests: this many of the next starts fail, as they do under a thread limit.
extern std::atomic<int> failingThreadStarts;
