// The held files: a set under its own lock, which only these three functions touch.
#include "base/leftovers.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "base/fs.h"

namespace {
// Tasks register a path while they work on it and withdraw it when finished; the closing pass
// deletes what is still registered, along with the sibling that has ".url" appended, until none is
// left or the time runs out.
std::mutex heldMu;
std::set<std::string>& held() {
  static std::set<std::string> s;
  return s;
}
}  // namespace

void holdUntilDone(const std::string& p) {
  std::lock_guard lk(heldMu);
  held().insert(p);
}

void doneWith(const std::string& p) {
  std::lock_guard lk(heldMu);
  held().erase(p);
}

void removeLeftovers(int waitMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    bool left = false;
    {
      std::lock_guard lk(heldMu);
      for (auto it = held().begin(); it != held().end();) {
        std::error_code ec, ec2;
        std::filesystem::remove(nativePath(*it), ec);
        std::filesystem::remove(nativePath(*it + ".url"), ec2);
        // A file already gone sets no error, so it leaves the set; a failed ".url" removal is
        // ignored.
        if (ec)
          left = true, ++it;
        else
          it = held().erase(it);
      }
    }
    if (!left || std::chrono::steady_clock::now() >= end) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
