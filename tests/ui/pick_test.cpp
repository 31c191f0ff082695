// The picker drawn from a small catalog: tabs by row count, the selected tab, the grid packed
// from the first cell for a chosen platform, the built mark, long titles shortened.
#include "screen.h"
#include "ui/labels.h"

struct pickTest : screenTest {
  pickTest() {
    const char* plats[] = {"A", "B", "B", "C", "C", "D", "C", "A"};
    a.games.emplace();
    for (int i = 0; i < 8; i++) a.games->push_back({"owner/g" + std::to_string(i), "g" + std::to_string(i), plats[i]});
    a.isBuilt.assign(8, false);
    a.isBuilt[1] = true;
    a.scr = screenPick;
  }
  region cellRegion(size_t n) {
    auto [x, y] = pickCell(n);
    return {int(x), int(y), int(x) + 268, int(y) + 32};
  }
};

static bool sameRegion(region a, region b) { return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1; }

TEST_F(pickTest, tabsByRowCountThenAPackedGrid) {
  draw();
  const char* tabs[] = {"All games", "C", "A", "B", "D"};
  ASSERT_EQ(a.nextHits.size(), 5u + 8u);
  double x = 36, tabC = 0;
  for (int i = 0; i < 5; i++) {
    double w = a.width(tabs[i], 15, fontRegular) + 28;
    EXPECT_TRUE(showsButton(x, 110, w, 32, tabs[i], i == 0, true)) << tabs[i];
    EXPECT_TRUE(sameRegion(a.nextHits[i].r, {int(x), 110, int(x + w), 142})) << tabs[i];
    if (i == 1) tabC = x + w / 2;
    x += w + 8;
  }
  for (size_t n = 0; n < 8; n++) EXPECT_TRUE(sameRegion(a.nextHits[5 + n].r, cellRegion(n))) << n;
  EXPECT_EQ(at(pickCell(1).x + 14, pickCell(1).y + 16), good);
  EXPECT_EQ(at(pickCell(0).x + 14, pickCell(0).y + 16), edge);

  click(tabC, 126);
  EXPECT_EQ(a.plat, "C");
  draw();
  ASSERT_EQ(a.nextHits.size(), 5u + 3u);
  EXPECT_TRUE(showsButton(36, 110, a.width("All games", 15, fontRegular) + 28, 32, "All games", false, true));
  const char* shown[] = {"g3", "g4", "g6"};
  for (size_t n = 0; n < 3; n++) {
    EXPECT_TRUE(sameRegion(a.nextHits[5 + n].r, cellRegion(n))) << n;
    EXPECT_TRUE(showsButton(pickCell(n).x, pickCell(n).y, 268, 32, shown[n], false, true)) << shown[n];
  }

  click(40, 126);
  EXPECT_EQ(a.plat, "");
}

TEST_F(pickTest, longTitlesAreShortenedInTheMiddle) {
  std::string title = "The Extraordinarily Long Chronicles of the Tidewright Isles: Director's Cut";
  (*a.games)[0].title = title;
  draw();
  std::string label = a.fit(title, 15, fontRegular, 228);
  EXPECT_NE(label.find(" \u2026 "), std::string::npos);
  EXPECT_LE(a.width(label, 15, fontRegular), 228);
  EXPECT_TRUE(showsButton(36, 158, 268, 32, label, false, true));
}

TEST_F(pickTest, platformsDifferingInCaseAreSeparateTabs) {
  a.games = std::vector<entry>{{"o/x", "x", "PC"}, {"o/y", "y", "pc"}};
  a.isBuilt.assign(2, false);
  draw();
  EXPECT_EQ(a.nextHits.size(), 3u + 2u);
}
