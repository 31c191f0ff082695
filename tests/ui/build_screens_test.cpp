// The work, done and fail screens drawn from chosen build states: the bar's ends, the output
// rows, the labels that depend on the state, the panel that a long reason pushes down.
#include <filesystem>

#include "launch/steam.h"
#include "locate/stubs.h"
#include "screen.h"
#include "ui/labels.h"

static constexpr colour outputFill = rgb(0x0a0c11);

struct buildTest : screenTest {
  buildTest() {
    a.m.repo = "tidewright-works/tidewright-native";
    a.view.with([](buildView& v) { v.start = std::chrono::system_clock::now(); });
  }
};

TEST_F(buildTest, barEnds) {
  a.scr = screenWork;
  struct row {
    int64_t step, steps;
    double x1, x2;  // layout x of two pixels on the bar's row, around the end of the fill
    colour c1, c2;
  } rows[] = {
      // 2 %: 16.56 units, all of it under the sweep at frame 0.
      {0, 0, 51, 54, lighten(defaultAccent, 50), panel}, {1, 11, 51, 54, lighten(defaultAccent, 50), panel},
      {11, 11, 785, 792, defaultAccent, panel},          {12, 11, 860, 870, defaultAccent, bg},
      {13, 11, 866, 899, defaultAccent, defaultAccent},  // past the track, out of the window
  };
  for (double k : {1.0, 2.0})
    for (auto& r : rows) {
      a.view.with([&](buildView& v) { v.step = r.step, v.steps = r.steps; });
      a.frame = 0;
      draw(k);
      EXPECT_EQ(at(r.x1, 203), r.c1) << r.step << " of " << r.steps << " k=" << k;
      EXPECT_EQ(at(r.x2, 203), r.c2) << r.step << " of " << r.steps << " k=" << k;
    }
  // Half way through its three seconds the sweep has left the start of the fill.
  a.view.with([](buildView& v) { v.step = 6, v.steps = 11; });
  a.frame = 45;
  draw();
  EXPECT_EQ(at(40, 203), a.accent);
  EXPECT_EQ(at(36 + 0.5 * 376.36 + 30, 203), lighten(a.accent, 50));
}

TEST_F(buildTest, workStepLineAndDetails) {
  a.scr = screenWork;
  a.view.with([](buildView& v) {
    v.step = 3, v.steps = 11, v.stepText = "Fetching the compiler";
    v.lines = {"Downloading", "Unpacking", ""};
  });
  draw();
  EXPECT_TRUE(showsText("Step 3 of 11:  Fetching the compiler", 16, fontRegular, ink, bg));
  EXPECT_EQ(at(100, 300), bg);
  EXPECT_TRUE(showsButton("Show details", false, true));
  EXPECT_TRUE(showsButton("Cancel", false, true));
  pressButton("Show details");
  EXPECT_TRUE(a.details);
  draw();
  EXPECT_EQ(at(100, 480), outputFill);
  EXPECT_TRUE(showsButton("Hide details", false, true));
  EXPECT_TRUE(showsText("Downloading", 12, fontMono, dim, outputFill));
  EXPECT_TRUE(showsText("Unpacking", 12, fontMono, dim, outputFill));
  ASSERT_NE(placed.text("Unpacking"), nullptr);
  ASSERT_NE(placed.text("Downloading"), nullptr);
  EXPECT_GE(placed.text("Unpacking")->y, placed.text("Downloading")->y + placed.text("Downloading")->h);

  a.view.with([](buildView& v) {
    v.lines.clear();
    for (int i = 1; i <= 100; i++) v.lines.push_back("line " + std::to_string(i));
  });
  draw();
  // The newest 14 lines, oldest first: line 87 to line 100, and nothing older.
  EXPECT_TRUE(showsText("line 87", 12, fontMono, dim, outputFill));
  EXPECT_TRUE(showsText("line 100", 12, fontMono, dim, outputFill));
  EXPECT_EQ(placed.text("line 86"), nullptr);
  ASSERT_NE(placed.text("line 100"), nullptr);
  ASSERT_NE(placed.text("line 87"), nullptr);
  EXPECT_GT(placed.text("line 100")->y, placed.text("line 87")->y);
  EXPECT_LT(placed.text("line 100")->y + placed.text("line 100")->h, buttonAt("Hide details").y0);
  pressButton("Hide details");
  EXPECT_FALSE(a.details);
}

TEST_F(buildTest, doneLabelsAndButtons) {
  a.scr = screenDone;
  a.launchers = {"/b/tidewright-native/Game (corvane).sh", "/b/tidewright-native/Other.sh",
                 "/b/tidewright-native/start.sh"};
  a.st.built = a.commit;
  draw();
  EXPECT_TRUE(showsButton("Play Game", true, true));
  EXPECT_TRUE(showsButton("Play Other", true, true));
  EXPECT_TRUE(showsButton("Play start", true, true));
  EXPECT_TRUE(showsButton("Add shortcuts to the desktop", false, true));
  EXPECT_TRUE(showsButton("Open the build folder", false, true));
  EXPECT_TRUE(showsButton("Rebuild", false, true));
  EXPECT_TRUE(showsButton("Remove this build\u2026", false, true));
  EXPECT_EQ(kit.nextHits.size(), 7u);
  // The play buttons stand in one column from the top, the rest in a column right of them.
  region play[] = {buttonAt("Play Game"), buttonAt("Play Other"), buttonAt("Play start")};
  for (int i = 1; i < 3; i++) {
    EXPECT_EQ(play[i].x0, play[0].x0);
    EXPECT_GE(play[i].y0, play[i - 1].y1);
  }
  for (auto* label : {"Add shortcuts to the desktop", "Open the build folder", "Rebuild", "Remove this build\u2026"})
    EXPECT_GE(buttonAt(label).x0, play[0].x1) << label;

  a.st.built = "0123456789abcdef0123456789abcdef01234567";
  draw();
  EXPECT_TRUE(showsButton("Update to this version", false, true));
  pressButton("Update to this version");
  EXPECT_EQ(a.scr, screenStart);
  EXPECT_EQ(a.st.built, "0123456789abcdef0123456789abcdef01234567");
}

// "Add to Steam" only where an account was found; its task writes the file and hands the
// sentence back, the button disabled meanwhile.
TEST_F(buildTest, doneAddsToSteamWhereSteamIs) {
  a.scr = screenDone;
  a.launchers = {a.repoDir() + "/Game.sh"};
  writeText(a.launchers[0], "");
  draw();
  EXPECT_EQ(placed.button("Add to Steam"), nullptr);
  std::string account = home.path("home/.local/share/Steam/userdata/31337");
  std::filesystem::create_directories(account);
  a.steamHomes = {account};
  draw();
  EXPECT_TRUE(showsButton("Add to Steam", false, true));
  pressButton("Add to Steam");
  EXPECT_TRUE(a.steamBusy);
  draw();
  EXPECT_TRUE(showsButton("Add to Steam", false, false));
  // Other work aside (the disk's survey) hands its results back through the same queue.
  for (int i = 0; i < 100 && a.steamBusy; i++) {
    ASSERT_TRUE(waitFor([&] {
      std::lock_guard<std::mutex> lock(a.mu);
      return !a.later.empty();
    }));
    loop.update();
  }
  EXPECT_EQ(a.msg, "Added to Steam.");
  EXPECT_FALSE(a.steamBusy);
  auto top = decodeVdf(readText(account + "/config/shortcuts.vdf"));
  ASSERT_TRUE(top);
  const auto& list = vdfFind(*top, "shortcuts")->children;
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(vdfFind(list[0].children, "LaunchOptions")->text, "-play \"Game.sh\"");
  EXPECT_EQ(vdfFind(list[0].children, "StartDir")->text, "\"" + a.repoDir() + "\"");
}

TEST_F(buildTest, failPanelFollowsTheReason) {
  a.scr = screenFail;
  a.view.with([](buildView& v) {
    for (int i = 1; i <= 12; i++) v.lines.push_back("output line " + std::to_string(i) + "  ");
    v.lines.push_back("   ");
    v.lines.push_back("");
  });
  buildView shown = a.view.copy();
  auto tail = failTail(shown.lines);
  ASSERT_EQ(tail.size(), 12u);
  struct row {
    const char* reason;
    double top;
    size_t shown;
  } rows[] = {
      {"", 220, 12},
      {"one\ntwo\nthree", 240, 12},
      {"1\n2\n3\n4\n5\n6", 312, 11},
      {"1\n2\n3\n4\n5\n6\n7\n8\n9", 384, 6},
  };
  for (auto& r : rows) {
    a.view.with([&](buildView& v) { v.reason = r.reason; });
    draw();
    EXPECT_EQ(at(100, r.top), outputFill) << r.reason;
    EXPECT_EQ(at(100, r.top - 1), bg) << r.reason;
    // The panel ends above the button row.
    double end = r.top;
    while (end < windowHeight && at(100, end) == outputFill) end++;
    EXPECT_LT(end, buttonAt("Back").y0) << r.reason;
    // The rows that fit are the tail from its oldest line; the newest are left out.
    for (size_t i = 0; i < r.shown; i++)
      EXPECT_TRUE(showsText(std::string(tail[i]), 52, outputRowY(r.top, i), 12, fontMono, dim, outputFill, 300))
          << r.reason << " row " << i;
    if (r.shown < 12) {
      double ly = outputRowY(r.top, r.shown);
      for (double y = ly; y < 505; y++)
        for (double x = 52; x < 300; x++) ASSERT_EQ(at(x, y), outputFill) << r.reason << " at " << x << "," << y;
    }
  }
}

TEST_F(buildTest, doneLongNamesAndManyLaunchers) {
  a.scr = screenDone;
  std::string name = "/b/Tidewright Isles Complete Harbour Edition With Every Island (corvane).sh";
  a.launchers = {name};
  draw();
  std::string label = kit.fit(playLabel(name), 18, fontBold, 396);
  EXPECT_NE(label, playLabel(name));
  EXPECT_TRUE(showsButton(label, true, true));
  EXPECT_TRUE(
      showsText("In the game: F11 is fullscreen, F12 changes the scaling.", 36, 506, 14, fontRegular, dim, bg, 400));

  // A fifth button stands where the hint was: the hint is not painted across it.
  a.launchers = {"/b/a.sh", "/b/b.sh", "/b/c.sh", "/b/d.sh", "/b/e.sh"};
  draw();
  EXPECT_TRUE(showsButton("Play e", true, true));
  EXPECT_EQ(placed.text("In the game: F11 is fullscreen, F12 changes the scaling."), nullptr);
}

TEST_F(buildTest, failButtons) {
  a.scr = screenFail;
  a.view.with([](buildView& v) { v.reason = "The setup stopped with exit code 3."; });
  draw();
  EXPECT_TRUE(showsText("The build stopped", 36, 120, 24, fontBold, bad, bg, 400));
  EXPECT_TRUE(showsText("The setup stopped with exit code 3.", 36, 160, 16, fontRegular, ink, bg, 828));
  EXPECT_TRUE(showsButton("Open the log", false, false));
  EXPECT_FALSE(enabled("Open the log"));
  EXPECT_TRUE(showsButton("Try again", true, true));
  a.logPath = home.path("root/logs/build.log");
  draw();
  EXPECT_TRUE(showsButton("Open the log", false, true));
  EXPECT_TRUE(enabled("Open the log"));
  pressButton("Back");
  EXPECT_EQ(a.scr, screenStart);
}

// The first error above the tail: the line it has in the log, then the line itself in red,
// cut at its end so that its "file:line: error:" stays; the tail moves down by three rows.
TEST_F(buildTest, failShowsTheFirstErrorAboveTheTail) {
  a.scr = screenFail;
  std::string err = "src/engine/sound/mixer.c:214:9: error: 'window_lenght' undeclared " + std::string(200, 'x');
  a.view.with([&](buildView& v) {
    v.reason = "The setup ended with exit code 1.";
    for (int i = 1; i <= 12; i++) v.lines.push_back("warning line " + std::to_string(i));
    v.errorText = err;
    v.errorAt = 373;
  });
  draw();
  EXPECT_TRUE(showsText("The first error, line 373 of the log:", 52, outputRowY(220, 0), 12, fontRegular, dim,
                        outputFill, 796));
  std::string cut = kit.clip(err, 12, fontMono, 796);
  EXPECT_TRUE(cut.starts_with("src/engine/sound/mixer.c:214:9: error: 'window_lenght'")) << cut;
  EXPECT_TRUE(cut.ends_with("\u2026")) << cut;
  EXPECT_TRUE(showsText(cut, 52, outputRowY(220, 1), 12, fontMono, bad, outputFill, 796));
  buildView shown = a.view.copy();
  auto tail = failTail(shown.lines);
  EXPECT_TRUE(showsText(std::string(tail[0]), 52, outputRowY(220, 3), 12, fontMono, dim, outputFill, 300));
  // Without an error the tail starts at the top.
  a.view.with([](buildView& v) { v.errorAt = 0; });
  draw();
  EXPECT_TRUE(showsText(std::string(tail[0]), 52, outputRowY(220, 0), 12, fontMono, dim, outputFill, 300));
}

// A row too long keeps its start; one that fits is whole; a megabyte line is cut as fast.
TEST_F(buildTest, longRowsAreCutAtTheirEnd) {
  std::string path = "/home/player/corvane/tidewright/src/engine/render/backend/vulkan/pipeline_cache.c:1021:17:";
  std::string cut = kit.clip(path + " error: " + std::string(300, 'y'), 12, fontMono, 796);
  EXPECT_TRUE(cut.starts_with(path)) << cut;
  EXPECT_LE(kit.width(cut, 12, fontMono), 796);
  EXPECT_GT(kit.width(cut, 12, fontMono), 700);  // no more cut than needed
  EXPECT_EQ(kit.clip("short", 12, fontMono, 796), "short");
  std::string huge(50 << 20, 'h');
  uint64_t before = kit.shaped;
  EXPECT_TRUE(kit.clip(huge, 12, fontMono, 796).ends_with("\u2026"));
  EXPECT_LT(kit.shaped - before, 1u << 13);
}

// Page Up and the wheel scroll the work screen's panel back, never past the oldest line, and
// Page Down returns to the newest, which the panel then follows again.
TEST_F(buildTest, theOutputPanelScrolls) {
  a.scr = screenWork;
  a.details = true;
  a.view.with([](buildView& v) {
    v.lines.clear();
    for (int i = 1; i <= 100; i++) v.lines.push_back("line " + std::to_string(i));
  });
  // The panel shows lines first to last, and nothing on either side of them.
  auto shows = [&](int first, int last) {
    for (int n : {first, last})
      if (!showsText("line " + std::to_string(n), 12, fontMono, dim, outputFill)) return false;
    return !placed.text("line " + std::to_string(first - 1)) && !placed.text("line " + std::to_string(last + 1)) &&
           placed.text("line " + std::to_string(first))->y < placed.text("line " + std::to_string(last))->y;
  };
  draw();
  EXPECT_TRUE(shows(87, 100));
  loop.press({key::pageUp, {}});
  draw();
  EXPECT_TRUE(shows(73, 86));
  loop.press({key::wheelDown, {}});
  draw();
  EXPECT_TRUE(shows(76, 89));
  for (int i = 0; i < 20; i++) loop.press({key::pageUp, {}});
  draw();
  EXPECT_TRUE(shows(1, 14));
  for (int i = 0; i < 20; i++) loop.press({key::pageDown, {}});
  EXPECT_EQ(a.outputScroll, 0u);
  a.view.with([](buildView& v) { v.lines.push_back("line 101"); });
  draw();
  EXPECT_TRUE(shows(88, 101));
  // The fail screen's tail scrolls by the lines that hold text.
  a.scr = screenFail;
  a.view.with([](buildView& v) { v.reason = ""; });
  loop.press({key::wheelUp, {}});
  draw();
  EXPECT_TRUE(showsText("line 87", 52, outputRowY(220, 0), 12, fontMono, dim, outputFill, 796));
}

// The setup's red and yellow in the palette's own; the rest of the row as ever.
TEST_F(buildTest, redAndYellowOfTheSetup) {
  a.scr = screenWork;
  a.details = true;
  a.view.with([](buildView& v) {
    v.lines = {"a.c:1:2: error: bad", "b.c:3:4: warning: odd", ""};
    v.tints = {{{9, 15, term::tint::red}}, {{9, 17, term::tint::yellow}}, {}};
  });
  draw();
  double cw = kit.width("a.c:1:2: ", 12, fontMono);
  EXPECT_TRUE(showsText("a.c:1:2: ", 52, 268, 12, fontMono, dim, outputFill, cw - 1));
  EXPECT_TRUE(showsText("error:", 52 + cw, 268, 12, fontMono, bad, outputFill, kit.width("error:", 12, fontMono)));
  EXPECT_FALSE(showsText("error:", 52 + cw, 268, 12, fontMono, dim, outputFill, kit.width("error:", 12, fontMono)));
  EXPECT_TRUE(
      showsText("warning:", 52 + cw, 284.5, 12, fontMono, warn, outputFill, kit.width("warning:", 12, fontMono)));
}

// A project built at a release offers the release built before it on the done and start
// screens; the single-game edition, built at its one revision, never does.
TEST_F(buildTest, goBackShowsOnlyWhereAProjectIsBuiltAtARelease) {
  a.launchers = {home.path("root/p/Play.sh")};
  a.m.game.files = {"base.pak"};
  writeText(home.path("game/base.pak"), "pak");
  a.st.game = home.path("game");
  a.commit = a.st.built = "v0.3.0";
  a.st.history = {{"v0.3.0", "v0.3.0", "", {}}, {"v0.2.4", "v0.2.4", "", {}}};
  for (bool catalog : {false, true}) {
    SCOPED_TRACE(catalog);
    if (catalog) a.games.emplace();
    a.scr = screenDone;
    draw();
    EXPECT_EQ(showsButton("Go back to v0.2.4", false, true), catalog);
    a.scr = screenStart;
    draw();
    EXPECT_EQ(showsButton("Go back to v0.2.4", false, true), catalog);
  }
  a.st.history.pop_back();  // nothing else built: nothing to go back to
  a.scr = screenDone;
  draw();
  EXPECT_EQ(placed.button("Go back to v0.2.4"), nullptr);
}
