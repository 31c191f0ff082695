// The picker drawn from a small catalog: tabs by row count, the selected tab, the grid packed
// from the first cell for a chosen platform, the built mark, long titles shortened.
#include "screen.h"

struct pickTest : screenTest {
  pickTest() {
    const char* plats[] = {"A", "B", "B", "C", "C", "D", "C", "A"};
    a.games.emplace();
    for (int i = 0; i < 8; i++) a.games->push_back({"owner/g" + std::to_string(i), "g" + std::to_string(i), plats[i]});
    a.isBuilt.assign(8, false);
    a.isBuilt[1] = true;
    a.scr = screenPick;
  }
};

TEST_F(pickTest, tabsByRowCountThenAPackedGrid) {
  draw();
  const char* tabs[] = {"All games", "C", "A", "B", "D"};
  ASSERT_EQ(kit.nextHits.size(), 5u + 8u);
  // The tabs in one row, left to right in that order, first at the margin; the grid below.
  for (int i = 0; i < 5; i++) {
    EXPECT_TRUE(showsButton(tabs[i], i == 0, true)) << tabs[i];
    region r = buttonAt(tabs[i]);
    EXPECT_EQ(kit.nextHits[i].r, r) << tabs[i];
    if (i == 0) {
      EXPECT_EQ(r.x0, int(margin));
    } else {
      EXPECT_GT(r.x0, buttonAt(tabs[i - 1]).x1) << tabs[i];
    }
    EXPECT_EQ(r.y0, buttonAt(tabs[0]).y0) << tabs[i];
  }
  std::vector<region> cells;
  for (size_t n = 0; n < 8; n++) {
    cells.push_back(buttonAt("g" + std::to_string(n)));
    EXPECT_EQ(kit.nextHits[5 + n].r, cells[n]) << n;
    EXPECT_GT(cells[n].y0, buttonAt(tabs[0]).y1) << n;
  }
  EXPECT_EQ(cells[3].x0, cells[0].x0);  // three a row
  EXPECT_GT(cells[3].y0, cells[0].y1);
  EXPECT_EQ(at(cells[1].x0 + 14, cells[1].y0 + 16), good);  // g1 is built
  EXPECT_EQ(at(cells[0].x0 + 14, cells[0].y0 + 16), edge);

  pressButton("C");
  EXPECT_EQ(a.plat, "C");
  draw();
  ASSERT_EQ(kit.nextHits.size(), 5u + 3u);
  EXPECT_TRUE(showsButton("All games", false, true));
  EXPECT_TRUE(showsButton("C", true, true));
  // The platform's games fill the grid from its first cell.
  const char* shown[] = {"g3", "g4", "g6"};
  for (size_t n = 0; n < 3; n++) {
    EXPECT_EQ(kit.nextHits[5 + n].r, cells[n]) << n;
    EXPECT_EQ(buttonAt(shown[n]), cells[n]) << shown[n];
    EXPECT_TRUE(showsButton(shown[n], false, true)) << shown[n];
  }

  pressButton("All games");
  EXPECT_EQ(a.plat, "");
}

TEST_F(pickTest, longTitlesAreShortenedInTheMiddle) {
  std::string title = "The Extraordinarily Long Chronicles of the Tidewright Isles: Director's Cut";
  (*a.games)[0].title = title;
  draw();
  std::string label = kit.fit(title, 15, fontRegular, 228);
  EXPECT_NE(label.find(" \u2026 "), std::string::npos);
  EXPECT_LE(kit.width(label, 15, fontRegular), 228);
  EXPECT_TRUE(showsButton(label, false, true));
}

TEST_F(pickTest, platformsDifferingInCaseAreSeparateTabs) {
  a.games = std::vector<entry>{{"o/x", "x", "PC"}, {"o/y", "y", "pc"}};
  a.isBuilt.assign(2, false);
  draw();
  EXPECT_EQ(kit.nextHits.size(), 3u + 2u);
}
