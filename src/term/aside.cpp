// The kills under way, counted so the exit can wait for them. The count lives for the whole
// run (never destroyed), since a task may still be ending it while the program exits.
#include "term/aside.h"

#include <condition_variable>
#include <mutex>

#include "base/thread.h"
#include "term/term.h"

namespace term {
namespace {
struct underWay {
  std::mutex mu;
  std::condition_variable done;
  int n = 0;
};
underWay& kills() {
  static underWay* k = new underWay;
  return *k;
}
}  // namespace

void KillAside(int pid) {
  underWay& k = kills();
  {
    std::lock_guard lock(k.mu);
    k.n++;
  }
  auto end = [&k, pid] {
    Kill(pid);
    std::lock_guard lock(k.mu);
    if (--k.n == 0) k.done.notify_all();
  };
  if (!startDetached(end)) end();  // no thread to spare: the tree still ends, the caller waits for it
}

void WaitKills() {
  underWay& k = kills();
  std::unique_lock lock(k.mu);
  k.done.wait(lock, [&k] { return k.n == 0; });
}

}  // namespace term
