// The frame loop with a fake window: the click rule, the order of hits and deferred
// actions, and the close request ending the run after killing a running setup.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <map>
#include <set>
#include <thread>

#include "frame/loop.h"
#include "placed.h"
#include "support.h"

struct loopTest : ::testing::Test {
  tempHome h;
  App a;
  frameLoop f{a};
  fakeWindow w;
  std::vector<std::string> ran;
  void SetUp() override {
    a.win = &w;
    a.scr = static_cast<screen>(99);  // draws nothing below the header
  }
  void regions() {
    f.kit.nextHits = {
        {{10, 10, 50, 50}, [this] { ran.push_back("first"); }},
        {{30, 30, 80, 80}, [this] { ran.push_back("second"); }},
    };
  }
};

TEST_F(loopTest, PressRunsTheFirstRegionOnceAtThePress) {
  regions();
  w.at = {40, 40};  // inside both
  w.heldTicks = 1;
  EXPECT_FALSE(f.update());
  EXPECT_EQ(ran, std::vector<std::string>{"first"});
  regions();
  w.heldTicks = 2;  // still held: nothing more
  f.update();
  w.at = {70, 70};  // slid onto the other region while held
  w.heldTicks = 3;
  f.update();
  EXPECT_EQ(ran, std::vector<std::string>{"first"});
  w.heldTicks = 1;  // a new press there
  f.update();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
}

TEST_F(loopTest, CursorIsDividedByScaleAndMaximumIsOutside) {
  f.kit.k = 2;
  regions();
  w.at = {101, 101};  // 50.5 layout units: outside the first region, inside the second
  w.heldTicks = 1;
  f.update();
  EXPECT_EQ(ran, std::vector<std::string>{"second"});
}

TEST_F(loopTest, ClicksUseTheRegionsOfTheLastDrawnFrame) {
  canvas c;
  f.kit.button(c.cr, 100, 100, 50, 30, "old", false, true, [this] { ran.push_back("old"); });
  f.update();              // hits = what was drawn
  f.kit.nextHits.clear();  // a newer frame is being drawn, without the button
  w.at = {110, 110};
  w.heldTicks = 1;
  f.update();
  EXPECT_TRUE(ran.empty());  // the newer frame's (empty) list was taken at this tick
}

TEST_F(loopTest, DeferredActionsRunInOrderAndLaterOnesWait) {
  a.defer([this] { ran.push_back("1"); });
  a.defer([this] {
    ran.push_back("2");
    a.defer([this] { ran.push_back("4"); });
  });
  a.defer([this] { ran.push_back("3"); });
  f.update();
  EXPECT_EQ(ran, (std::vector<std::string>{"1", "2", "3"}));
  f.update();
  EXPECT_EQ(ran.back(), "4");
}

TEST_F(loopTest, HoverSetsTheHandCursor) {
  canvas c;
  w.at = {120, 110};
  f.draw(c.cr);
  f.kit.button(c.cr, 100, 100, 50, 30, "b", false, true, [] {});
  f.update();
  EXPECT_TRUE(w.hand);
  f.draw(c.cr);  // the next frame registers nothing
  f.update();
  EXPECT_FALSE(w.hand);
}

// The frame copies of the build's lines only the rows its screen draws, so a long build's
// output is not held twice: the copy follows the screen, the details and the scroll.
TEST_F(loopTest, TheFrameCopiesOnlyTheRowsItDraws) {
  canvas c;
  a.view.with([](buildView& v) {
    v.lines.clear();
    for (int i = 1; i <= 5000; i++) v.lines.push_back(i % 100 == 0 ? "" : "line " + std::to_string(i));
  });
  struct row {
    const char* what;
    screen scr;
    bool details;
    size_t scroll;
    size_t count;
    std::string first, last;
  } rows[] = {
      {"the start screen: none", screenStart, false, 0, 0, "", ""},
      {"the work screen without its details: none", screenWork, false, 0, 0, "", ""},
      {"the details: the 14 newest", screenWork, true, 0, 14, "line 4987", ""},
      {"the details scrolled back", screenWork, true, 100, 14, "line 4887", ""},
      {"the fail screen: the 12 newest that hold text", screenFail, false, 0, 12, "line 4988", "line 4999"},
      {"its tail scrolled across an empty line, kept between", screenFail, false, 95, 13, "line 4892", "line 4904"},
      {"back to the start screen", screenStart, false, 0, 0, "", ""},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    a.scr = r.scr;
    a.details = r.details;
    a.outputScroll = r.scroll;
    f.draw(c.cr);
    EXPECT_EQ(a.shown.lineCount, 5000u);
    ASSERT_EQ(a.shown.lines.size(), r.count);
    if (r.count == 0) continue;
    EXPECT_EQ(a.shown.lines.front(), r.first);
    EXPECT_EQ(a.shown.lines.back(), r.last);
  }
}

// A build's task writes while the frames draw: the screens read the frame's copy only, and the
// last frame shows the last write.
TEST_F(loopTest, FramesDrawWhileTheTaskWrites) {
  canvas c;
  a.scr = screenWork;
  a.details = true;
  std::thread task([&] {
    for (int i = 1; i <= 3000; i++)
      a.view.with([&](buildView& v) {
        v.lines.back() = "line " + std::to_string(i);
        v.lines.emplace_back();
        v.step = i, v.steps = 3000;
      });
  });
  for (int i = 0; i < 100; i++) f.draw(c.cr);
  task.join();
  f.draw(c.cr);
  EXPECT_EQ(a.shown.step, 3000);
  ASSERT_EQ(a.shown.lines.size(), 14u);
  EXPECT_EQ(a.shown.lines[12], "line 3000");
}

TEST_F(loopTest, CloseKillsTheRunningSetupAndEnds) {
  pid_t child = fork();
  if (child == 0) {
    setsid();
    execlp("sleep", "sleep", "60", nullptr);
    _exit(127);
  }
  a.view.with([&](buildView& v) { v.pid = child; });
  bool ran = false;
  a.defer([&] { ran = true; });
  w.close = true;
  EXPECT_TRUE(f.update());
  EXPECT_FALSE(ran);  // nothing else happens in that tick
  int st = 0;
  pid_t r = waitpid(child, &st, 0);
  if (r == child)
    EXPECT_TRUE(WIFSIGNALED(st));
  else
    EXPECT_EQ(errno, ECHILD);  // already reaped by the kill
  EXPECT_NE(kill(child, 0), 0);
  // Gone, as a run's end says: the record's end must not kill whatever has the pid next.
  a.view.with([](buildView& v) { v.pid = 0; });
}

TEST_F(loopTest, HeaderAndNotice) {
  canvas c;
  a.m.title = "";
  a.msg = std::string(400, 'x');
  f.draw(c.cr);
  EXPECT_EQ(c.at(5, 5), rgb(0x0b0e14));
  EXPECT_EQ(c.at(5, 94), defaultAccent);
  EXPECT_EQ(c.at(5, 300), bg);
  EXPECT_NE(c.at(5, 80), defaultAccent);
  // A long notice is shortened to 828 units: nothing is painted right of x = 864.
  bool painted = false, beyond = false;
  for (int x = 36; x < 900; x++)
    for (int y = 548; y < 566; y++) {
      bool ink = !(c.at(x, y) == bg);
      if (ink && x < 864) painted = true;
      if (ink && x >= 865) beyond = true;
    }
  EXPECT_TRUE(painted);
  EXPECT_FALSE(beyond);
}

// The loop's seam, as the window runs it: each tick is one Update, then a Draw only when
// the frame is due. Counts the frames drawn over n ticks.
struct paintOnChange : loopTest {
  canvas c;
  placedTexts placed;  // of the frame drawn last
  paintOnChange() { f.kit.placed = &placed.all; }
  // A point in device pixels inside the button labelled `label` of the frame drawn last,
  // (dx, dy) layout units from its top left corner.
  point inside(std::string_view label, double dx = 12, double dy = 12) {
    region r = placed.buttonAt(label);
    return {(r.x0 + dx) * f.kit.k, (r.y0 + dy) * f.kit.k};
  }
  int ticks(int n) {
    int drawn = 0;
    for (int i = 0; i < n; i++) {
      f.update();
      if (f.due()) {
        f.draw(c.cr);
        drawn++;
      }
    }
    return drawn;
  }
};

TEST_F(paintOnChange, AStaticScreenDrawsOnlyAfterAChange) {
  struct row {
    const char* name;
    screen scr;
    std::function<void(App&, fakeWindow&)> change;
  };
  const std::vector<row> rows{
      {"a line of output", screenFail,
       [](App& a, fakeWindow&) {
         a.view.with([](buildView& v) {
           v.lines.back() = "error: no such file";
           v.lines.emplace_back();
         });
       }},
      {"the last line rewritten in place", screenFail,
       [](App& a, fakeWindow&) {
         a.view.with([](buildView& v) { v.lines[v.lines.size() - 2] = "error: no such fild"; });
       }},
      {"the reason", screenFail,
       [](App& a, fakeWindow&) { a.view.with([](buildView& v) { v.reason = "The setup ended with code 2."; }); }},
      {"a notice", screenStart, [](App& a, fakeWindow&) { a.msg = "That folder does not hold the game."; }},
      {"a newer release", screenStart,
       [](App& a, fakeWindow&) {
         std::lock_guard<std::mutex> l(a.mu);
         a.newTag = "v9.0.0";
       }},
      {"the pointer onto a button", screenFail, [this](App&, fakeWindow& w) { w.at = inside("Back"); }},
      {"the pointer off it again", screenFail,
       [](App&, fakeWindow& w) {
         w.at = {300, 400};
       }},
      {"a deferred action", screenStart, [](App& a, fakeWindow&) { a.defer([&a] { a.found = "/games/x"; }); }},
      {"a press", screenFail, [this](App&, fakeWindow& w) { w.at = inside("Back"), w.heldTicks = 1; }},
      {"the scale", screenStart, [this](App&, fakeWindow&) { f.layout(900, 580, 1.5); }},
      {"a key", screenFail,
       [](App&, fakeWindow& w) {
         w.pending = {{key::tab, ""}};
       }},
      {"a press on nothing hides the ring", screenFail,
       [](App&, fakeWindow& w) {
         w.at = {300, 400}, w.heldTicks = 1;
       }},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.name);
    f.drawn.reset();
    a.scr = r.scr;
    a.view.with([](buildView& v) { v.lines = {"[1/2] one", "error: x", ""}; });
    EXPECT_EQ(ticks(1), 1);  // the first frame
    EXPECT_EQ(ticks(30), 0);
    r.change(a, w);
    EXPECT_EQ(ticks(1), 1);
    w.heldTicks = 0;
    EXPECT_EQ(ticks(30), 0);
  }
}

TEST_F(paintOnChange, WhatAFrameDoesNotShowDrawsNothing) {
  a.scr = screenFail;
  w.at = {300, 400};
  EXPECT_EQ(ticks(1), 1);
  w.at = {310, 410};  // still over no button
  EXPECT_EQ(ticks(10), 0);
  w.at = inside("Back");
  EXPECT_EQ(ticks(1), 1);
  w.at = inside("Back", 22, 17);  // still over the same button
  EXPECT_EQ(ticks(10), 0);
}

TEST_F(paintOnChange, TheWorkScreenDrawsEveryTick) {
  a.scr = screenWork;
  EXPECT_EQ(ticks(30), 30);
}

TEST_F(paintOnChange, PicturesShowButtonsAtRest) {
  a.scr = screenFail;
  f.draw(c.cr);
  w.at = inside("Back");
  f.draw(c.cr);
  point in = inside("Back", 4, 20);
  colour lit = c.at(int(in.x), int(in.y));
  a.shots = h.path("shots");
  f.draw(c.cr);
  EXPECT_NE(c.at(int(in.x), int(in.y)), lit);
  EXPECT_EQ(c.at(int(in.x), int(in.y)), edge);
}

// A busy machine or a window not yet mapped can let a picture's tick pass undrawn; the
// scene is then shown again and saved later, and must look the same as on time.
TEST_F(paintOnChange, APictureSavedLateIsTheSame) {
  auto run = [&](const std::string& dir, std::set<int64_t> undrawn) {
    App b;
    frameLoop fb(b);
    b.win = &w;
    b.st.root = h.path("root");
    b.shots = dir;
    for (int i = 0; i < 200 && !fb.update(); i++)
      if (!undrawn.count(b.frame) && fb.due()) fb.draw(c.cr);
    std::map<std::string, std::string> pictures;
    for (auto& n : listDir(dir)) pictures[n] = readFile(joinPath(dir, n)).value_or("");
    return pictures;
  };
  auto onTime = run(h.path("on-time"), {});
  // start, start with no game, work, work with details, done, fail, and start and done of a
  // project built at a release with one to go back to
  ASSERT_EQ(onTime.size(), 8u);
  struct row {
    const char* name;
    std::set<int64_t> undrawn;
  };
  for (auto& r : {row{"the first picture's tick", {7}}, row{"a work picture's tick", {23, 31}},
                  row{"two ticks apart", {7, 39}}}) {
    SCOPED_TRACE(r.name);
    auto late = run(h.path(r.name), r.undrawn);
    ASSERT_EQ(late.size(), onTime.size());
    for (auto& [n, png] : onTime) EXPECT_TRUE(late[n] == png) << n << " differs";
  }
}

// Another monitor's scale: Layout again, and the next frame is the one a program started at
// that scale draws (faces made for the new size, nothing scaled up from the old ones).
TEST_F(loopTest, LayoutAgainDrawsAsAFreshStartAtTheNewScale) {
  a.scr = screenFail;
  a.view.with([](buildView& v) {
    v.reason = "The setup ended with code 2.";
    v.lines = {"error: no such file", ""};
  });
  canvas one;
  EXPECT_EQ(f.layout(900, 580, 1), (std::pair<int, int>{900, 580}));
  f.draw(one.cr);
  for (double k : {2.0, 1.5}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(f.layout(900, 580, k), (std::pair<int, int>{int(900 * k), int(580 * k)}));
    canvas moved(k), fresh(k);
    f.draw(moved.cr);
    App b;
    frameLoop fb(b);
    b.win = &w;
    b.scr = a.scr;
    b.view.with([&](buildView& v) { v = a.view.copy(); });
    fb.layout(900, 580, k);
    fb.draw(fresh.cr);
    int differ = 0;
    for (int y = 0; y < int(580 * k); y++)
      for (int x = 0; x < int(900 * k); x++) differ += !(moved.at(x, y) == fresh.at(x, y));
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(f.kit.faces.size(), fb.kit.faces.size());  // none left from the old scale
  }
}
