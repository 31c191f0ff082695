// Work aside: a work runs on a thread of its own and its result comes back on the frame
// thread through the App's queue (one with no then posts nothing); a start the system refuses
// runs the failure path and nothing else; the count rises while works run and falls as they
// end; and a group closed while a work still runs keeps that work from the owner. Then the
// callers' own sentences for a start refused: the survey, putting saves back, the removal's
// list and the removal.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <system_error>
#include <thread>

#include "base/thread.h"
#include "pipeline/removing.h"
#include "pipeline/survey.h"
#include "ui/labels.h"
#include "support.h"

using namespace std::chrono_literals;

namespace {

// What a refused start says (the system's words for EAGAIN).
const std::string refused = "starting a thread: " + std::error_code(EAGAIN, std::generic_category()).message();

// A latch a work waits on until the test opens it.
struct gate {
  std::mutex mu;
  std::condition_variable cv;
  bool opened = false;
  void open() {
    std::lock_guard lock(mu);
    opened = true;
    cv.notify_all();
  }
  void pass() {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return opened; });
  }
};

// Runs what the App's queue holds, as Update does.
size_t runLater(App& a) {
  std::vector<action> todo;
  {
    std::lock_guard lock(a.mu);
    todo.swap(a.later);
  }
  for (auto& fn : todo) fn();
  return todo.size();
}

TEST(Aside, TheResultComesBackOnTheFrameThread) {
  App a;
  auto frameThread = std::this_thread::get_id();
  std::thread::id workedOn, answeredOn;
  int got = 0;
  bool failed = false;
  runAside(
      a.aside,
      [&] {
        workedOn = std::this_thread::get_id();
        return 42;
      },
      [&](int r) {
        answeredOn = std::this_thread::get_id();
        got = r;
      },
      [&](const Error&) { failed = true; });
  ASSERT_TRUE(a.aside.wait(30s));
  EXPECT_EQ(got, 0);  // nothing runs on the frame thread before its queue is run
  EXPECT_EQ(runLater(a), 1u);
  EXPECT_EQ(got, 42);
  EXPECT_FALSE(failed);
  EXPECT_NE(workedOn, frameThread);
  EXPECT_EQ(answeredOn, frameThread);

  // A work that returns nothing hands back its then() all the same.
  bool done = false;
  runAside(
      a.aside, [] {}, [&] { done = true; }, nullptr);
  ASSERT_TRUE(a.aside.wait(30s));
  EXPECT_EQ(runLater(a), 1u);
  EXPECT_TRUE(done);

  // A work with no then (the build, which posts its own end) hands back nothing after it.
  std::atomic<bool> worked{false};
  runAside(
      a.aside, [&] { worked = true; }, nullptr, nullptr);
  ASSERT_TRUE(a.aside.wait(30s));
  EXPECT_TRUE(worked);
  EXPECT_EQ(runLater(a), 0u);
}

TEST(Aside, AStartRefusedRunsTheFailurePathAndNothingElse) {
  App a;
  std::atomic<bool> worked{false};
  bool answered = false;
  int failures = 0;
  std::string said;
  failingThreadStarts = 1;
  runAside(
      a.aside, [&] { worked = true; }, [&] { answered = true; },
      [&](const Error& e) {
        failures++;
        said = e.text;
      });
  failingThreadStarts = 0;
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(said, refused);
  EXPECT_EQ(a.aside.running(), 0u);
  EXPECT_TRUE(a.aside.wait(0ms));
  EXPECT_EQ(runLater(a), 0u);
  EXPECT_FALSE(worked);
  EXPECT_FALSE(answered);
  // Without a failure path a refused start is simply nothing.
  failingThreadStarts = 1;
  runAside(
      a.aside, [&] { worked = true; }, [&] { answered = true; }, nullptr);
  failingThreadStarts = 0;
  EXPECT_EQ(a.aside.running(), 0u);
  EXPECT_EQ(runLater(a), 0u);
  EXPECT_FALSE(worked);
}

TEST(Aside, TheCountRisesAndFalls) {
  App a;
  gate first, second;
  int answers = 0;
  EXPECT_EQ(a.aside.running(), 0u);
  runAside(
      a.aside, [&] { first.pass(); }, [&] { answers++; }, nullptr);
  runAside(
      a.aside, [&] { second.pass(); }, [&] { answers++; }, nullptr);
  EXPECT_EQ(a.aside.running(), 2u);
  EXPECT_FALSE(a.aside.wait(20ms));
  first.open();
  for (auto end = std::chrono::steady_clock::now() + 30s;
       a.aside.running() > 1 && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(a.aside.running(), 1u);
  EXPECT_FALSE(a.aside.wait(20ms));
  second.open();
  ASSERT_TRUE(a.aside.wait(30s));
  EXPECT_EQ(a.aside.running(), 0u);
  // Once counted out, a work's answer is already in the queue.
  EXPECT_EQ(runLater(a), 2u);
  EXPECT_EQ(answers, 2);
}

// The App's end waits for a work that ends soon: its answer lands in the record, which is
// still whole (a sanitizer build sees any touch of a record gone).
TEST(Aside, TheRecordsEndWaitsForAWorkThatEnds) {
  std::atomic<bool> ended{false};
  {
    App a;
    runAside(
        a.aside,
        [&] {
          std::this_thread::sleep_for(100ms);
          ended = true;
        },
        [] {}, nullptr);
  }
  EXPECT_TRUE(ended);
}

// A group closed while a work still runs (a dialog left open): the work runs on, but its
// progress reaches nothing and its answer goes nowhere, although the owner is gone.
TEST(Aside, AWorkLeftRunningTouchesNothingOfItsOwner) {
  gate hold;
  std::atomic<bool> reached{true}, over{false};
  auto inbox = std::make_unique<std::vector<asides::task>>();
  auto group = std::make_unique<asides>([box = inbox.get()](asides::task fn) { box->push_back(std::move(fn)); });
  auto owner = std::make_unique<int>(7);
  runAside(
      *group,
      [&, to = group->here(), o = owner.get()] {
        hold.pass();
        reached = to.reach([&] { (*o)++; });
        over = true;
      },
      [o = owner.get()] { (*o)++; }, nullptr);
  auto before = std::chrono::steady_clock::now();
  group->close(50ms);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 50ms);  // it waited its grace
  EXPECT_EQ(group->running(), 1u);
  group.reset();
  owner.reset();
  inbox.reset();
  hold.open();
  for (auto end = std::chrono::steady_clock::now() + 30s; !over && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(over);
  EXPECT_FALSE(reached);
}

// What the player reads when a caller's work cannot start, and what is left as it was.
struct refusedStart {
  const char* what;
  std::function<void(App&)> act;
  std::string said;
  std::function<void(App&)> check;
  friend void PrintTo(const refusedStart& c, std::ostream* os) { *os << c.what; }
};

class Refused : public ::testing::TestWithParam<refusedStart> {};

TEST_P(Refused, SaysWhyAndStartsNothing) {
  const refusedStart& c = GetParam();
  tempHome h;
  App a;
  a.m.title = "Tide";
  a.m.repo = "owner/tide";
  a.st.root = h.path("root");
  a.st.built = "5f3a9c1e7b2d4086a1c3e5f7092b4d6e8a0c2e41";
  a.stPath = h.path("config/tide.json");
  failingThreadStarts = 1;
  c.act(a);
  int left = failingThreadStarts.exchange(0);
  EXPECT_EQ(left, 0) << "the caller asked for no thread";
  EXPECT_EQ(a.msg, c.said + refused);
  EXPECT_EQ(a.aside.running(), 0u);
  EXPECT_EQ(runLater(a), 0u);
  c.check(a);
}

INSTANTIATE_TEST_SUITE_P(
    Callers, Refused,
    ::testing::Values(
        refusedStart{"survey",
                     [](App& a) {
                       a.buildBytes = a.freeBytes = 5;
                       survey(a);
                     },
                     "Could not measure the build and the free space: ",
                     [](App& a) {
                       EXPECT_FALSE(a.surveying);
                       EXPECT_EQ(a.buildBytes, -1);  // not known, so not shown
                       EXPECT_EQ(diskLine(a.buildBytes, a.freeBytes, !a.st.built.empty()), "");
                       // The same folder is not tried again a tick later.
                       a.msg.clear();
                       survey(a);
                       EXPECT_EQ(a.aside.running(), 0u);
                       EXPECT_EQ(a.msg, "");
                     }},
        refusedStart{"put back",
                     [](App& a) {
                       a.copies = {"2026-12-01-090000-aaaaaaa"};
                       a.putBackFrom = screenDone;
                       putBackSaves(a);
                     },
                     "Could not put your saves back: ", [](App& a) { EXPECT_EQ(a.scr, screenDone); }},
        refusedStart{"the removal's list", [](App& a) { askRemove(a); }, "Could not measure what the removal takes: ",
                     [](App& a) {
                       EXPECT_EQ(a.scr, screenRemove);
                       EXPECT_FALSE(a.going);
                     }},
        refusedStart{"the removal",
                     [](App& a) {
                       a.show(screenRemove);
                       a.going = std::vector<App::goingRow>{{"The project folder", a.repoDir(), 10, false, false}};
                       removeBuild(a);
                     },
                     "Could not start the removal: ",
                     [](App& a) {
                       // Back on the remove screen with its list, nothing removed: Remove can be pressed again.
                       EXPECT_EQ(a.scr, screenRemove);
                       EXPECT_FALSE(a.removing);
                       ASSERT_TRUE(a.going);
                       EXPECT_EQ(a.going->size(), 1u);
                       EXPECT_FALSE(a.st.built.empty());
                     }}),
    [](const ::testing::TestParamInfo<refusedStart>& i) {
      std::string n;
      for (char ch : std::string(i.param.what))
        if (std::isalnum(static_cast<unsigned char>(ch))) n += ch;
      return n;
    });

}  // namespace
