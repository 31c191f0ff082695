// What the player does while a build task runs or ends, through the real App and its frame
// loop (a fake window clicks, every tick is Update then Draw): a folder chosen during a build,
// a screen change right after a cancel, and a cancel of a setup that ignores SIGTERM. Built
// to run under ThreadSanitizer, which reports any field the task and the frames share
// without mu. term::Kill, which waits for the tree to end, is wrapped at link time to note
// whether it ran on the frame thread.
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "base/fs.h"
#include "diag/log.h"
#include "standin.h"
#include "frame/loop.h"
#include "placed.h"
#include "support.h"
#include "term/aside.h"

// The frame thread (the test's own) and whether term::Kill was called on it.
std::atomic<std::thread::id> frameThread;
std::atomic<bool> killedOnTheFrameThread{false};

extern "C" void __real__ZN4term4KillEi(int pid);
extern "C" void __wrap__ZN4term4KillEi(int pid) {
  if (std::this_thread::get_id() == frameThread.load()) killedOnTheFrameThread = true;
  __real__ZN4term4KillEi(pid);
}

namespace {
using namespace std::chrono_literals;

const char* setupScript = R"(#!/usr/bin/env bash
# Records where it ran; then what SETUP_MODE asks for.
pwd > "$SETUP_RECORD"
printf '[1/2] Checking\n'
if [ "${SETUP_MODE:-}" = stubborn ]; then
  trap '' TERM HUP
  setsid bash -c 'sleep 300 & echo $! > "$SETUP_PIDS.daemon"'
  sleep 300 &
  echo "$! $$" > "$SETUP_PIDS"
  printf '[2/2] Waiting for nothing\n'
  while :; do wait; done
fi
printf '#!/bin/sh\necho play\n' > "Tide (corvane).sh"
chmod +x "Tide (corvane).sh"
printf '[2/2] Done\n'
)";

// The folder dialog on PATH: answers $PICK_ANSWER once the file $PICK_GO exists (30 s at most).
const char* fakeZenity = R"(#!/bin/sh
for i in $(seq 3000); do [ -e "$PICK_GO" ] && break; sleep 0.01; done
echo "$PICK_ANSWER"
)";

struct interleave : ::testing::Test {
  tempHome h;
  standin::server gh;
  fakeWindow w;
  App a;
  frameLoop f{a};
  canvas c;
  placedTexts placed;  // of the frame drawn last
  std::string path0;
  std::string commit = "5f3a9c1e7b2d4086a1c3e5f7092b4d6e8a0c2e41";

  void SetUp() override {
    frameThread = std::this_thread::get_id();
    killedOnTheFrameThread = false;
    ASSERT_TRUE(gh.start());
    setenv("CORVANE_GITHUB_URL", gh.url().c_str(), 1);
    setenv("SETUP_RECORD", h.path("ran-in").c_str(), 1);
    setenv("SETUP_PIDS", h.path("pids").c_str(), 1);
    unsetenv("SETUP_MODE");
    path0 = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    writeText(h.path("project/setup.sh"), setupScript);
    writeText(h.path("extra/extra.txt"), "from the extra source");
    gh.repo("owner/tide", h.path("project"));
    gh.repo("owner/extra", h.path("extra"));
    writeText(h.path("game/base.pak"), "the player's own copy");

    a.win = &w;
    project();
    frame();
  }
  void TearDown() override {
    if (const char* go = std::getenv("PICK_GO")) writeText(go, "");  // a dialog still waiting ends
    unsetenv("PICK_GO");
    gh.release();
    term::WaitKills();
    setenv("PATH", path0.c_str(), 1);
    unsetenv("CORVANE_GITHUB_URL");
    unsetenv("SETUP_MODE");
  }

  // The project on the start screen, as loading it would leave it.
  void project() {
    useTide(a, h, h.path("game"));
    a.m.sources = {{"owner/extra", "v2", ""}};
    a.commit = commit;
    std::lock_guard lk(a.mu);
    a.scr = screenStart;
  }
  // One tick as the window runs it: update, then a frame.
  void frame() {
    f.update();
    draw();
  }
  void draw() {
    placed.all.clear();
    f.kit.placed = &placed.all;
    f.draw(c.cr);
    f.kit.placed = nullptr;
  }
  // Presses the button labelled `label` on the last frame, then draws the next.
  void click(std::string_view label) {
    auto [x, y] = middle(placed.buttonAt(label));
    w.at = {double(x), double(y)};
    w.heldTicks = 1;
    f.update();
    w.heldTicks = 0;
    draw();
  }
  // Runs the action of the button labelled `label` on the last frame, as a press would,
  // without the rest of a tick.
  void pressOutsideATick(std::string_view label) {
    auto [x, y] = middle(placed.buttonAt(label));
    for (const hit& h : f.kit.nextHits)
      if (h.r.contains(x, y)) {
        auto fn = h.fn;
        fn();
        return;
      }
    ADD_FAILURE() << "\"" << label << "\" is not enabled";
  }
  // Ticks (10 ms apart) until ok holds on the frame thread; false after 30 s.
  bool ticksUntil(const std::function<bool()>& ok) {
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
      frame();
      if (ok()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // Presses Build with the setup that ignores SIGTERM and waits until it runs; its sleeper,
  // shell and orphaned daemon (in a session of its own), each alive.
  struct stubbornTree {
    int sleeper = 0, shell = 0, daemon = 0;
  };
  stubbornTree startStubbornSetup() {
    setenv("SETUP_MODE", "stubborn", 1);
    click("Build my corvane");
    stubbornTree t;
    bool running = ticksUntil([&] {
      return a.view.read([](const buildView& v) { return v.pid != 0 && v.stepText == "Waiting for nothing"; });
    });
    EXPECT_TRUE(running);
    std::ifstream(h.path("pids")) >> t.sleeper >> t.shell;
    std::ifstream(h.path("pids.daemon")) >> t.daemon;
    EXPECT_TRUE(alive(t.sleeper));
    EXPECT_TRUE(alive(t.shell));
    EXPECT_TRUE(alive(t.daemon));
    return t;
  }
  // Waits, without a tick and without mu, until the running log holds `part` n times.
  bool logged(const std::string& part, int n = 1) {
    auto count = [&] {
      std::string log = readText(logPath());
      int k = 0;
      for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) k++;
      return k;
    };
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
      if (count() >= n) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // Holds the project's archive after its first bytes until gh.release(); true once the
  // task is inside that download.
  void stallProject() { gh.fail("/owner/tide/archive/" + commit + ".zip", {0, -1, 100}); }
  bool inProjectDownload(size_t before = 0) {
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
      if (gh.requests().size() >= before + 2) return true;  // the redirect, then the archive's body
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

// "Change…" pressed before Build and answered during the build: the build carries on where
// it started, the answer is the next build's.
TEST_F(interleave, aFolderAnsweredDuringABuildIsTheNextBuilds) {
  std::string oldRoot = h.path("root"), newRoot = h.path("elsewhere");
  writeText(h.path("bin/zenity"), fakeZenity);
  ::chmod(h.path("bin/zenity").c_str(), 0755);
  setenv("PATH", (h.path("bin") + ":" + path0).c_str(), 1);
  setenv("PICK_GO", h.path("go").c_str(), 1);
  setenv("PICK_ANSWER", newRoot.c_str(), 1);
  stallProject();

  click("Change\u2026");  // the dialog opens and waits
  click("Build my corvane");
  ASSERT_EQ(a.scr, screenWork);
  ASSERT_TRUE(inProjectDownload());
  writeText(h.path("go"), "");  // the player picks a folder now
  ASSERT_TRUE(ticksUntil([&] { return a.st.root == newRoot; }));
  gh.release();
  ASSERT_TRUE(ticksUntil([&] { return a.scr != screenWork; }));

  EXPECT_EQ(a.scr, screenDone);
  EXPECT_EQ(trim(readText(h.path("ran-in"))), joinPath(oldRoot, "tide"));
  EXPECT_TRUE(fileExists(joinPath(oldRoot, "extra.txt")));
  EXPECT_FALSE(isDir(newRoot));
  EXPECT_EQ(a.launchers, std::vector<std::string>{joinPath(oldRoot, "tide/Tide (corvane).sh")});
  EXPECT_EQ(a.st.built, commit);

  click("Rebuild");
  EXPECT_EQ(a.scr, screenStart);
  EXPECT_EQ(a.repoDir(), joinPath(newRoot, "tide"));
  EXPECT_NE(readText(a.stPath).find(newRoot), std::string::npos);  // saved for the next build
}

// A screen change pressed right after Cancel, while the cancelled task is still leaving its
// download: the task ends without touching it, and reports -2.
struct afterCancel {
  const char* what;
  bool choices;       // the project has choices: Build goes through the choose screen
  const char* label;  // the button pressed after the cancel, on the start screen
  screen after;
};
struct screenAfterCancel : interleave, ::testing::WithParamInterface<afterCancel> {};

// Whether the press lands while the old task is still inside its download is up to timing,
// so the round is played a few times.
TEST_P(screenAfterCancel, isLeftAloneByTheEndingTask) {
  const afterCancel& r = GetParam();
  stallProject();
  for (int round = 1; round <= 4; round++) {
    SCOPED_TRACE(round);
    project();
    a.games = std::vector<entry>{{"owner/tide", "Tide", "Linux"}};
    if (r.choices) {
      a.m.choices = {{"a", "A", ""}, {"b", "B", ""}};
      a.st.picked = std::vector<std::string>{"b"};
    }
    frame();
    size_t asked = gh.requests().size();
    click(r.choices ? "Choose what to build" : "Build my corvane");
    if (r.choices) click("Build 1");
    ASSERT_EQ(a.scr, screenWork);
    ASSERT_TRUE(inProjectDownload(asked));

    click("Cancel");
    ASSERT_EQ(a.scr, screenStart);
    // The very next press, before the task has ended: the button's action alone, outside a
    // tick, since a tick takes mu after its actions and so would order an unlocked write of
    // the screen before the task's read; no tick until the task has ended.
    pressOutsideATick(r.label);
    ASSERT_EQ(a.scr, r.after);
    ASSERT_TRUE(logged("setup exit -2:", round));

    for (int i = 0; i < 5; i++) frame();  // the task's end runs on the frame loop
    EXPECT_EQ(a.scr, r.after);
    EXPECT_TRUE(a.launchers.empty());
    EXPECT_NE(readText(a.logPath).find("\n== exit code -2 after "), std::string::npos);
    EXPECT_FALSE(fileExists(h.path("ran-in")));  // no setup started
  }
}

INSTANTIATE_TEST_SUITE_P(rows, screenAfterCancel,
                         ::testing::Values(afterCancel{"AllGames", false, "All games", screenPick},
                                           afterCancel{"ChooseWhatToBuild", true, "Choose what to build",
                                                       screenChoose}),
                         [](const auto& info) { return std::string(info.param.what); });

// Cancel of a setup that ignores SIGTERM and has a child: the next frame is drawn at once,
// and the whole tree is gone afterwards.
TEST_F(interleave, cancelOfAStubbornSetupKeepsTheFramesGoing) {
  auto [sleeper, shell, daemon] = startStubbornSetup();
  ASSERT_FALSE(HasFailure());

  // A frozen loop would take the kill's seconds; one tick is 33 ms, the bound is generous.
  auto pressed = std::chrono::steady_clock::now();
  click("Cancel");
  auto drawn = std::chrono::steady_clock::now() - pressed;
  EXPECT_LT(drawn, 500ms);
  EXPECT_EQ(a.scr, screenStart);
  EXPECT_FALSE(killedOnTheFrameThread) << "the frame waited for the kill";

  ASSERT_TRUE(ticksUntil([&] { return !alive(sleeper) && !alive(shell) && !alive(daemon); }));
  ASSERT_TRUE(logged("setup exit -2:"));
  for (int i = 0; i < 5; i++) frame();
  EXPECT_EQ(a.scr, screenStart);
}

// The window closed while that setup runs: the run ends in that tick, and by the exit (which
// waits for the kills) nothing of the setup is left, its daemon included.
TEST_F(interleave, closeDuringAStubbornSetupLeavesNothingRunning) {
  auto [sleeper, shell, daemon] = startStubbornSetup();
  ASSERT_FALSE(HasFailure());

  w.close = true;
  EXPECT_TRUE(f.update());
  EXPECT_FALSE(killedOnTheFrameThread) << "the last tick waited for the kill";
  term::WaitKills();
  EXPECT_FALSE(alive(sleeper));
  EXPECT_FALSE(alive(shell));
  EXPECT_FALSE(alive(daemon));
  if (alive(daemon)) kill(daemon, SIGKILL);
  EXPECT_TRUE(logged("setup exit "));  // the task is through before the App goes
}

}  // namespace
