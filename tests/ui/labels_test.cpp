// The screens' pure rules: play labels on both systems, the bar's fraction, the fail
// screen's tail and panel arithmetic, and the grid cells.
#include <gtest/gtest.h>

#include "base/os.h"
#include "ui/kit.h"
#include "ui/labels.h"

// The last path component loses its extension, then an exact lower-case " (corvane)" at its end.
// "Game (CORVANE)" keeps its suffix, as does "Tidewright  (corvane) ", where a space follows the
// bracket; that last space is trimmed. A trailing separator is dropped but leaves the extension in
// place. In posix style a backslash is an ordinary character, so "C:\b\Game" stays whole.
TEST(playLabel, namesTheLauncher) {
  struct row {
    bool win;
    const char* path;
    const char* want;
  } rows[] = {
      {false, "/home/ana/build/tidewright-native/Game (corvane).cmd", "Play Game"},
      {false, "/b/start.sh", "Play start"},
      {false, "/b/Game (CORVANE).lnk", "Play Game (CORVANE)"},
      {false, "/b/Tidewright  (corvane) .sh", "Play Tidewright  (corvane)"},
      {false, "/b/Tidewright (corvane).sh/", "Play Tidewright (corvane).sh"},
      {false, "/b/my.game/run", "Play run"},
      {false, "/b/Tidewright.tar.gz", "Play Tidewright.tar"},
      {false, "C:\\b\\Game (corvane).cmd", "Play C:\\b\\Game"},
      {true, "C:\\b\\Game (corvane).cmd", "Play Game"},
      {true, "C:\\b\\x/Game (corvane).lnk", "Play Game"},
      {true, "C:/b\\Tidewright.bat\\", "Play Tidewright.bat"},
      {true, "C:\\b.d\\run", "Play run"},
  };
  for (auto& r : rows)
    EXPECT_EQ(playLabel(r.path, r.win ? osStyle::windows : osStyle::posix), r.want)
        << r.path << (r.win ? " in Windows' style" : "");
}

TEST(progress, fillsAtLeastTwoPercentAndMayPassTheEnd) {
  // The expected fraction counts finished steps, (step - 1) / steps, with 0.02 as the floor: 2 of
  // 11 gives 1/11, while 1 of 11 would give 0 and is raised. A total of zero or less also gives
  // the floor. There is no upper clamp, so 13 of 11 gives 12/11.
  struct row {
    int64_t step, steps;
    double want;
  } rows[] = {
      {0, 0, 0.02},      {5, 0, 0.02},        {3, -1, 0.02}, {1, 11, 0.02},       {0, 11, 0.02},
      {2, 11, 1.0 / 11}, {11, 11, 10.0 / 11}, {12, 11, 1.0}, {13, 11, 12.0 / 11},
  };
  for (auto& r : rows) EXPECT_DOUBLE_EQ(progress(r.step, r.steps), r.want) << r.step << " of " << r.steps;
  EXPECT_NEAR(progress(0, 0) * 828, 16.56, 1e-9);
}

TEST(progress, sweepCrossesTheFillEveryThreeSeconds) {
  for (double bw : {90.0, 828.0}) {
    EXPECT_DOUBLE_EQ(sweepX(0, bw), margin) << bw;  // from the bar's start
    // Stops at 89 because tick 90 is back at the bar's start, where the rightwards check would
    // fail.
    for (int64_t f = 1; f < 90; f++) {
      EXPECT_GT(sweepX(f, bw), sweepX(f - 1, bw)) << bw << " at " << f;  // rightwards every tick
      EXPECT_LT(sweepX(f, bw), margin + bw) << bw << " at " << f;        // never past the fill
    }
    for (int64_t f : {0, 17, 45, 89})
      EXPECT_DOUBLE_EQ(sweepX(f + 90 * 1000, bw), sweepX(f, bw)) << f;  // every 90 ticks
    EXPECT_DOUBLE_EQ(sweepX(45, bw) - margin, bw / 2) << bw;            // at an even pace
  }
}

TEST(workTexts, stepAndElapsed) {
  EXPECT_EQ(stepLine(3, 11, "Fetching the compiler"), "Step 3 of 11:  Fetching the compiler");
  EXPECT_EQ(stepLine(0, 0, "Getting the corvane's source"), "Getting the corvane's source");
  // A total of zero or less drops the "Step" prefix, even when the step itself is positive.
  EXPECT_EQ(stepLine(4, -2, "x"), "x");
  EXPECT_EQ(elapsedLine(0), "0s so far. The first build is long; you can leave it running.");
  EXPECT_EQ(elapsedLine(754), "12m34s so far. The first build is long; you can leave it running.");
  // Once hours appear, zero minutes are still written: 3605 is 3600 + 0 + 5.
  EXPECT_EQ(elapsedLine(3605), "1h0m5s so far. The first build is long; you can leave it running.");
}

TEST(lastLines, keepsTheNewest) {
  std::vector<std::string> few{"a", "b", "c"}, many;
  for (int i = 1; i <= 100; i++) many.push_back(std::to_string(i));
  auto f = lastLines(few, 14);
  EXPECT_EQ(std::vector<std::string>(f.begin(), f.end()), few);
  auto m = lastLines(many, 14);
  ASSERT_EQ(m.size(), 14u);
  // The last 14 of 100 begin at 100 - 14 + 1 = 87.
  EXPECT_EQ(m.front(), "87");
  EXPECT_EQ(m.back(), "100");
}

TEST(failTail, newestTwelveWithText) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 20; i++) lines.push_back("  line " + std::to_string(i) + "   ");
  lines.insert(lines.begin() + 17, "     ");
  lines.insert(lines.begin() + 12, "");
  lines.push_back("\t ");
  lines.push_back("");
  // The result holds string views, so the lines must outlive it.
  auto tail = failTail(lines);
  ASSERT_EQ(tail.size(), 12u);
  EXPECT_EQ(tail.front(), "  line 9");
  EXPECT_EQ(tail.back(), "  line 20");
  for (auto& t : tail) EXPECT_NE(t.back(), ' ');

  // Only U+0020 is trimmed at the end; a trailing tab stays.
  std::vector<std::string> tabbed = {"error\t  "}, blank = {"", "   ", "\t"}, none;
  EXPECT_EQ(failTail(tabbed), std::vector<std::string_view>{"error\t"});
  EXPECT_TRUE(failTail(blank).empty());
  EXPECT_TRUE(failTail(none).empty());
}

// The expected top is 168 + 24 per reason line, but at least 220: two lines give 216, raised to
// 220, and three give 240.
TEST(failPanel, reasonPushesThePanelDown) {
  struct row {
    size_t reasonLines;
    double top;
    size_t shown;
  } rows[] = {
      {0, 220, 12}, {1, 220, 12}, {2, 220, 12}, {3, 240, 12}, {5, 288, 12},
      {6, 312, 11}, {9, 384, 6},  {13, 480, 0}, {20, 648, 0},
  };
  for (auto& r : rows) {
    EXPECT_DOUBLE_EQ(failTop(r.reasonLines), r.top) << r.reasonLines << " lines";
    EXPECT_EQ(outputRows(r.top, 12), r.shown) << r.reasonLines << " lines";
  }
  // Fewer lines than would fit: the count is capped by what there is.
  EXPECT_EQ(outputRows(240, 4), 4u);
  // Rows start 12 below the panel's top and are 16.5 apart, so row 10 is 165 further down.
  EXPECT_DOUBLE_EQ(outputRowY(312, 10), 312 + 12 + 165);
}

TEST(stateLabels, buildSelectRebuild) {
  EXPECT_EQ(buildLabel(0), "Build");
  EXPECT_EQ(buildLabel(2), "Build 2");
  // The label flips when the count reaches the total; 2 of 3 still offers the rest.
  EXPECT_EQ(selectLabel(2, 3), "Select all");
  EXPECT_EQ(selectLabel(3, 3), "Select none");
  EXPECT_EQ(rebuildLabel("", "abc"), "Rebuild");
  EXPECT_EQ(rebuildLabel("abc", "abc"), "Rebuild");
  EXPECT_EQ(rebuildLabel("0ff", "abc"), "Update to this version");
}

// Both grids: three columns from the margin, each row under the last, no cell across another
// or past the right margin (a choice card is 266 units wide, a picker button 268).
TEST(cells, gridsPackThreeColumns) {
  struct grid {
    const char* what;
    // A function pointer lets one loop check both grids; the sizes beside it are the test's own
    // and must follow the drawn ones.
    cell (*at)(size_t);
    double w, h;
  } grids[] = {{"choices", choiceCell, 266, 56}, {"picker", pickCell, 268, 32}};
  for (auto& g : grids) {
    SCOPED_TRACE(g.what);
    EXPECT_DOUBLE_EQ(g.at(0).x, margin);
    for (size_t i = 0; i < 30; i++) {
      cell c = g.at(i);
      EXPECT_DOUBLE_EQ(c.x, g.at(i % 3).x) << i;      // its column
      // For cell 7 the column is compared with cell 1 and the row with cell 6.
      EXPECT_DOUBLE_EQ(c.y, g.at(i - i % 3).y) << i;  // its row
      EXPECT_LE(c.x + g.w, contentRight) << i;
      // A first-column cell has no left neighbour: cell 2, before cell 3, ends the row above.
      if (i % 3) {
        EXPECT_GT(c.x, g.at(i - 1).x + g.w) << i;
      }
      // The top row has nothing above it, and i - 3 would wrap round as an unsigned value.
      if (i >= 3) {
        EXPECT_GT(c.y, g.at(i - 3).y + g.h) << i;
      }
    }
  }
}
