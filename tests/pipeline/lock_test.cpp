// The project's lock across processes, with a second process standing in for another
// window: its hold keeps this process out until it lets go, and this process's holds,
// however many of its builds share them, keep the other out until the last one goes.
#include <chrono>
#include <thread>

#include "base/fs.h"
#include "pipeline/lock.h"
#include "support.h"
#include "term/term.h"

namespace {
using namespace std::chrono_literals;

// The other process's answer: 0 it took the lock, 3 another process holds it.
long long otherTries(const std::string& p) {
  auto r = term::Command(LOCK_HOLDER, {"try", p}).run();
  return r ? r->status : -1;
}

bool within(std::chrono::milliseconds limit, const std::function<bool()>& ok) {
  for (auto end = std::chrono::steady_clock::now() + limit; !ok();) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(projectLock, heldByOneProcessAtATime) {
  tempHome h;
  std::string root = h.path("root");
  ASSERT_TRUE(makeDirs(root));
  std::string p = projectLockPath(root, "tide");
  EXPECT_EQ(p, joinPath(root, ".tide.lock"));

  auto first = lockProject(p);
  ASSERT_NE(first, nullptr);
  auto second = lockProject(p);  // a new build while a cancelled one still leaves
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(otherTries(p), 3);
  first.reset();
  EXPECT_EQ(otherTries(p), 3);  // the second build still holds it
  second.reset();
  EXPECT_EQ(otherTries(p), 0);
  EXPECT_EQ(otherTries(projectLockPath(root, "other")), 0);  // another project is free whatever this one does

  std::string stop = h.path("stop");
  ASSERT_TRUE(term::Command(LOCK_HOLDER, {"hold", p, stop}).spawn());
  ASSERT_TRUE(within(30000ms, [&] { return fileExists(p + ".held"); }));
  EXPECT_EQ(lockProject(p), nullptr);
  ASSERT_TRUE(replaceFile(stop, ""));
  EXPECT_TRUE(within(30000ms, [&] { return lockProject(p) != nullptr; }));
}

TEST(projectLock, aLockFileThatCannotBeMadeLocksNothing) {
  tempHome h;
  auto held = lockProject(h.path("no/such/folder/.tide.lock"));
  EXPECT_NE(held, nullptr);  // the build goes on, and its download says what is wrong
}
}  // namespace
