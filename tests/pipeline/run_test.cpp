// A build run that a newer build replaced, or whose App shut its road (its group of work
// aside closed) or is gone: whatever it is asked to do, it touches nothing of the view and
// queues nothing for the frame, while its own log still gets its end. The run is made as
// startBuild makes it, no thread and no "outside a task" needed.
#include "base/text.h"
#include "diag/log.h"
#include "pipeline/task.h"
#include "runs.h"
#include "support.h"
#include "term/screen.h"

namespace {

TEST(buildRun, aRunThatLostItsAppTouchesNothing) {
  tempHome h;
  struct row {
    const char* what;
    std::function<void(buildRun&)> act;
  } rows[] = {
      {"output", [](buildRun& r) { r.out("[2/3] old build's step\nmore\r"); }},
      {"the setup's screen",
       [](buildRun& r) {
         term::Screen screen;
         r.show(screen, "[1/2] drawn\r\nrow\r\n");
         r.showEnd(screen);
       }},
      {"a reason",
       [](buildRun& r) {
         r.setReason(sentence{"Gebrochen", "Broken"});
       }},
      {"its end", [](buildRun& r) { r.finish(0); }},
      {"its end with a failure", [](buildRun& r) { r.finish(3); }},
  };
  // How the run lost its App: a newer build replaced it, the App's end shut the group's road
  // (the App still there to look at), or the App is gone (a sanitizer build sees any touch).
  enum class lost { replaced, closed, gone };
  for (lost how : {lost::replaced, lost::closed, lost::gone})
    for (auto& r : rows) {
      SCOPED_TRACE(std::string(r.what) + (how == lost::replaced ? ", replaced"
                                          : how == lost::closed ? ", closed"
                                                                : ", gone"));
      auto a = std::make_unique<App>();
      a->m.repo = "owner/tide";
      a->m.play = "*";
      a->st.root = h.path("root");
      a->scr = screenWork;
      writeText(joinPath(a->repoDir(), "tide.sh"), "");  // a launcher an end would find
      a->logPath = h.path("old.log");
      auto old = testRun(*a, std::fopen(a->logPath.c_str(), "w+b"));
      std::shared_ptr<buildRun> now;  // the newer build, when one replaced it
      if (how == lost::replaced) {
        a->logPath = h.path("new.log");
        now = testRun(*a, std::fopen(a->logPath.c_str(), "w+b"));
        now->out("[1/4] the new build\n");
        now->setReason(sentence{"neu", "new"});
        a->view.with([](buildView& v) { v.pid = noSuchPid; });
      }
      buildView before = a->view.copy();
      if (how == lost::closed) a->aside.close();
      if (how == lost::gone) a.reset();

      r.act(*old);
      if (!a) continue;
      buildView after = a->view.copy();
      EXPECT_TRUE(after == before) << "lines: " << join(after.lines, "|") << "; step " << after.step << " "
                                   << after.stepText << "; reason " << after.reason << "; pid " << after.pid;
      std::lock_guard lk(a->mu);
      EXPECT_TRUE(a->later.empty());
    }
  // A run whose App is gone still ends its own log, as a cancelled build's.
  {
    auto a = std::make_unique<App>();
    a->logPath = h.path("orphan.log");
    auto orphan = testRun(*a, std::fopen(a->logPath.c_str(), "w+b"));
    a.reset();
    orphan->out("orphan output\n");
    orphan->finish(0);
    EXPECT_EQ(readText(h.path("orphan.log")), "orphan output\n\n== exit code -2 after 0s\n");
  }
  // Its own log still ends, as a cancelled build's: the newer build's is left alone.
  App a;
  a.logPath = h.path("mine.log");
  auto old = testRun(a, std::fopen(a.logPath.c_str(), "w+b"));
  a.logPath = h.path("theirs.log");
  auto now = testRun(a, std::fopen(a.logPath.c_str(), "w+b"));
  old->out("old output\n");
  old->finish(0);
  EXPECT_EQ(readText(h.path("mine.log")), "old output\n\n== exit code -2 after 0s\n");
  EXPECT_EQ(readText(h.path("theirs.log")), "");
  EXPECT_NE(
      readText(logPath()).find("setup exit -2: The setup ended with exit code -2. (its output: " + h.path("mine.log")),
      std::string::npos);
  // The newer build's log is still the frame's to write the stall line to.
  EXPECT_EQ(a.view.copy().runLog, now->log());
}

}  // namespace
