// finish's rules as a table: the reported code, the reason, the build log's last line, the
// launcher-log line, and what the queued action does on the frame loop. And cancel.
#include <cstdio>

#include "base/fs.h"
#include "base/text.h"
#include "diag/log.h"
#include "pipeline/build.h"
#include "pipeline/task.h"
#include "runs.h"
#include "term/screen.h"
#include "support.h"

namespace {
struct endCase {
  const char* what;
  int64_t code;
  screen scr;                      // the screen when the build ends: another one, Cancel's
  std::vector<std::string> lines;  // the output so far
  std::string reason;              // set before finish
  bool launcher;                   // the build produced a launcher
  int64_t reported;
  std::string wantReason;
  screen after;
  bool built;
};

struct finishTest : ::testing::Test {
  tempHome h;
  App a;
  void SetUp() override {
    a.m.repo = "owner/tide";
    a.m.play = "[Tt]ide*";
    a.st.root = h.path("root");
    a.stPath = h.path("config/corvane-launcher/tide.json");
    a.commit = "5f3a9c1e7b2d4086a1c3e5f7092b4d6e8a0c2e41";
  }
  std::string lastNote() {
    auto lines = split(readText(logPath()), '\n');
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (lines.empty()) return "";
    std::string l = lines.back();
    return l.substr(l.find(' ') + 1);  // without the timestamp
  }
  // A build on the work screen, begun `secondsAgo`, whose log (opened here) is bounded at
  // `max` bytes with a kept tail of `tail`.
  std::shared_ptr<buildRun> floodable(int secondsAgo, int64_t max, int64_t tail) {
    a.scr = screenWork;
    a.logPath = h.path("flood.log");
    auto run = testRun(a, std::fopen(a.logPath.c_str(), "w+b"));
    run->began = std::chrono::system_clock::now() - std::chrono::seconds(secondsAgo);
    a.view.with([&](buildView& v) { v.start = run->began; });
    run->logged->max = max;
    run->logged->tailMax = tail;
    return run;
  }
  void runLater() {
    std::vector<action> run;
    {
      std::lock_guard lk(a.mu);
      run.swap(a.later);
    }
    for (auto& f : run) f();
  }
};

TEST_F(finishTest, rules) {
  const std::string noLauncherText =
      format("The setup ended, but no launcher matching \"[Tt]ide*\" (%s) was found in %s.",
             windows ? ".cmd, .bat, .lnk" : ".sh, .command", a.repoDir().c_str());
  std::vector<endCase> rows = {
      {"reason line and exit 3",
       3,
       screenWork,
       {"[2/5] x", "Setup stopped: the game files are incomplete", ""},
       "",
       false,
       3,
       "The game files are incomplete",
       screenFail,
       false},
      {"the later reason line wins",
       1,
       screenWork,
       {"Setup stopped: first", "Setup stopped: second", ""},
       "",
       false,
       1,
       "Second",
       screenFail,
       false},
      {"nothing after the marker",
       1,
       screenWork,
       {"Setup stopped:   ", ""},
       "",
       false,
       1,
       "The setup ended with exit code 1.",
       screenFail,
       false},
      {"marker inside a line", 2, screenWork, {"ERROR Setup stopped: x", ""}, "", false, 2, "X", screenFail, false},
      {"first letter made capital beyond ASCII",
       2,
       screenWork,
       {"Setup stopped: \xc3\xa9lan perdu", ""},
       "",
       false,
       2,
       "\xc3\x89lan perdu",
       screenFail,
       false},
      {"no reason line",
       4294967295,
       screenWork,
       {"boom", ""},
       "",
       false,
       4294967295,
       "The setup ended with exit code 4294967295.",
       screenFail,
       false},
      {"success with a launcher: done, reason only logged",
       0,
       screenWork,
       {"Setup stopped: but it went on", ""},
       "",
       true,
       0,
       "But it went on",
       screenDone,
       true},
      {"success without a launcher: what was looked for, and where",
       0,
       screenWork,
       {"all fine", ""},
       "",
       false,
       0,
       noLauncherText,
       screenFail,
       false},
      {"success without a launcher keeps the setup's own reason",
       0,
       screenWork,
       {"Setup stopped: no engine", ""},
       "",
       false,
       0,
       "No engine",
       screenFail,
       false},
      {"stopped before the setup keeps its reason",
       -1,
       screenWork,
       {"Setup stopped: ignored", ""},
       "could not download owner/tide.",
       false,
       -1,
       "Could not download owner/tide.",
       screenFail,
       false},
      {"cancelled: -2, the screen stays",
       137,
       screenStart,
       {"[3/5] z", ""},
       "",
       true,
       -2,
       "The setup ended with exit code -2.",
       screenStart,
       false},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::filesystem::remove_all(a.st.root);
    std::filesystem::remove_all(dirName(a.stPath));
    if (r.launcher) writeText(joinPath(a.repoDir(), windows ? "Tide (corvane).cmd" : "Tide (corvane).sh"), "");
    a.st.built.clear();
    a.st.history = {{"older", "", "2026-01-01T00:00:00Z", {}}};
    a.scr = r.scr;
    a.logPath = h.path("build.log");
    auto run = testRun(a, std::fopen(a.logPath.c_str(), "w+b"));
    ASSERT_NE(run->log(), nullptr);
    if (r.scr != screenWork) run->stop->store(true);  // as Cancel does when it leaves the screen
    a.view.with([&](buildView& v) {
      v.lines = r.lines;
      v.reason = r.reason;
      v.pid = noSuchPid;
    });
    run->began = std::chrono::system_clock::now() - std::chrono::seconds(3723);

    run->finish(r.code);
    buildView v = a.view.copy();
    EXPECT_EQ(v.pid, 0);
    EXPECT_EQ(v.reason, r.wantReason);
    EXPECT_EQ(readText(a.logPath), format("\n== exit code %lld after 1h2m3s\n", (long long)r.reported));
    EXPECT_EQ(lastNote(), format("setup exit %lld: %s (its output: %s)", (long long)r.reported, r.wantReason.c_str(),
                                 a.logPath.c_str()));
    EXPECT_EQ(a.scr, r.scr);  // the task never changes the screen itself
    ASSERT_EQ(a.later.size(), 1u);
    runLater();
    EXPECT_EQ(a.scr, r.after);
    EXPECT_EQ(a.st.built, r.built ? a.commit : "");
    // A success goes in front of the history (its tag empty: this edition builds no release).
    ASSERT_EQ(a.st.history.size(), r.built ? 2u : 1u);
    if (r.built) {
      EXPECT_EQ(a.st.history[0].revision, a.commit);
      EXPECT_EQ(a.st.history[0].tag, "");
      EXPECT_EQ(a.st.history[0].builtAt.size(), 20u) << a.st.history[0].builtAt;  // 2026-12-31T16:25:25Z
    }
    EXPECT_EQ(fileExists(a.stPath), r.built);  // the state is written only on success
    EXPECT_EQ(a.launchers.size(), r.launcher ? 1u : 0u);
  }
}

TEST_F(finishTest, withoutALogTheShortNote) {
  a.scr = screenWork;
  auto run = testRun(a);
  a.view.with([](buildView& v) { v.lines = {"Setup stopped: no space left", ""}; });
  run->finish(28);
  EXPECT_EQ(lastNote(), "setup exit 28: No space left");
}

TEST_F(finishTest, aShortBuildLogsZeroSeconds) {
  a.scr = screenWork;
  a.logPath = h.path("b.log");
  testRun(a, std::fopen(a.logPath.c_str(), "w+b"))->finish(0);
  EXPECT_EQ(readText(a.logPath), "\n== exit code 0 after 0s\n");
}

// A flood fills the log up to its bound; the end of the flood comes before its last line.
TEST_F(finishTest, aFloodedLogEndsWithTheFloodsEndThenItsLastLine) {
  auto run = floodable(0, 1000, 100);
  ASSERT_NE(run->log(), nullptr);
  std::string all;
  for (int i = 0; i < 500; i++) {
    std::string chunk = "line " + std::to_string(i) + "\n";
    all += chunk;
    run->out(chunk);
  }
  term::Screen screen;  // and what the setup prints through its terminal screen
  for (int i = 500; i < 520; i++) {
    std::string chunk = "line " + std::to_string(i) + "\r\n";
    all += "line " + std::to_string(i) + "\n";
    run->show(screen, chunk);
  }
  run->showEnd(screen);
  run->finish(0);
  std::string log = readText(a.logPath);
  EXPECT_TRUE(log.starts_with(all.substr(0, 1000))) << log.substr(0, 1100);
  EXPECT_NE(log.find("\n== the build log stops growing here, at "), std::string::npos);
  EXPECT_TRUE(log.ends_with(all.substr(all.size() - 100) + "\n== exit code 0 after 0s\n"))
      << log.substr(log.size() - 300);
  EXPECT_LT(log.size(), 1400u);
}

// The window's close ends the program before the task reaches finish: the log gets the end
// of a flood and its last line then, once, and the task adds nothing after them.
TEST_F(finishTest, theWindowsCloseEndsTheLogWithItsLine) {
  auto run = floodable(61, 10, 4);  // its log lent to the frame for the close
  ASSERT_NE(run->log(), nullptr);
  run->out("0123456789abcdefgh");
  endLogAtClose(a);
  std::string want =
      std::string(
          "0123456789\n== the build log stops growing here, at 0 MB; the last 0 MB of the output follow at its end\n") +
      "\n== 4 bytes of output were left out; the last 4 bytes follow\nefgh\n== exit code -2 after 1m1s\n";
  EXPECT_EQ(readText(a.logPath), want);
  EXPECT_EQ(lastNote(), "setup exit -2: the window was closed during the build (its output: " + a.logPath + ")");
  endLogAtClose(a);           // nothing open any more
  run->out("late output\n");  // the task, had it got so far
  run->finish(137);
  EXPECT_EQ(readText(a.logPath), want);
  EXPECT_EQ(lastNote(), "setup exit -2: the window was closed during the build (its output: " + a.logPath + ")");
}

TEST_F(finishTest, cancelShowsTheStartScreenAndRaisesTheStopFlag) {
  a.scr = screenWork;
  a.msg = "";
  auto run = testRun(a);  // nothing started yet: nothing to kill
  cancelBuild(a);
  EXPECT_EQ(a.scr, screenStart);
  EXPECT_EQ(a.msg, "Stopped. Build again to carry on: finished steps are kept.");
  EXPECT_TRUE(run->stop->load());
}
}  // namespace
