// The start and choose screens drawn from chosen states: which buttons are enabled and
// clickable, the labels that follow the ticks, a hovered card's colour, the hit order.
#include <cstdlib>

#include "locate/game.h"
#include "pipeline/build.h"
#include "screen.h"
#include "ui/labels.h"

struct projectTest : screenTest {
  projectTest() {
    // A build started by mistake must fail fast and locally.
    setenv("CORVANE_GITHUB_URL", "http://127.0.0.1:1", 1);
    a.m.title = "Tidewright Isles";
    a.m.repo = "tidewright-works/tidewright-native";
    a.m.game.name = "Tidewright Isles";
    a.m.game.files = {"base.pak"};
    a.found = "Found in your Steam library";
  }
  void addGame() {
    writeText(home.path("game/base.pak"), "pak");
    a.st.game = home.path("game");
  }
  void threeChoices() {
    a.m.choices = {
        {"a", "Harbour maps", "The coast and its ports"}, {"b", "Music", "The original score"}, {"c", "Editor", ""}};
  }
};

TEST_F(projectTest, startWithoutTheGameDisablesTheBigButton) {
  threeChoices();
  draw();
  EXPECT_EQ(at(62, 167), warn);
  EXPECT_TRUE(showsButton("Choose what to build", true, false));
  EXPECT_FALSE(enabled("Choose what to build"));
  ASSERT_EQ(kit.nextHits.size(), 2u);
  pressButton("Choose what to build");
  EXPECT_EQ(a.scr, screenStart);

  // The files appear while the screen shows: the next frame enables it, no click needed.
  addGame();
  draw();
  EXPECT_EQ(at(62, 167), good);
  EXPECT_TRUE(showsButton("Choose what to build", true, true));
  pressButton("Choose what to build");
  EXPECT_EQ(a.scr, screenChoose);
}

TEST_F(projectTest, startHintOfManyFilesStaysClearOfTheButton) {
  a.m.game.files = {"base.pak", "harbour.pak|HARBOUR.PAK", "tiles.dat|tiles.bin", "sounds/music.bank"};
  draw();
  auto hint =
      kit.wrap("Choose the folder it is installed in: the one with " + filesText(a.m) + ".", 14, fontRegular, 600);
  ASSERT_GE(hint.size(), 2u);
  region choose = buttonAt("Choose folder\u2026");
  for (size_t i = 0; i < hint.size(); i++) {
    EXPECT_LE(kit.width(hint[i], 14, fontRegular), 600);
    EXPECT_TRUE(showsText(hint[i], 14, fontRegular, dim, panel)) << hint[i];
    auto* t = placed.text(hint[i]);
    ASSERT_NE(t, nullptr);
    EXPECT_LE(t->x + t->w, choose.x0) << hint[i];  // clear of the button beside it
    if (i > 0) {
      EXPECT_GT(t->y, placed.text(hint[i - 1])->y) << hint[i];
    }
  }
  EXPECT_TRUE(showsButton("Choose folder\u2026", false, true, panel));
}

TEST_F(projectTest, startRegistersItsButtonsInOrder) {
  addGame();
  draw();
  EXPECT_TRUE(showsButton("Build my corvane", true, true));
  EXPECT_TRUE(showsButton("Choose folder\u2026", false, true, panel));
  EXPECT_TRUE(showsButton("Change\u2026", false, true, panel));
  ASSERT_EQ(kit.nextHits.size(), 3u);
  region want[] = {buttonAt("Choose folder\u2026"), buttonAt("Change\u2026"), buttonAt("Build my corvane")};
  for (int i = 0; i < 3; i++) EXPECT_EQ(kit.nextHits[i].r, want[i]) << i;
  // Top to bottom, the big button at the window's right margin.
  EXPECT_LT(want[0].y1, want[1].y0);
  EXPECT_LT(want[1].y1, want[2].y0);
  EXPECT_EQ(want[2].x1, int(contentRight));
  EXPECT_TRUE(showsText(a.found, 17, fontBold, ink, panel));
}

// A build folder the setup's tools cannot take ("paths") is refused here, before any build:
// the sentence in the folder's card, the big button disabled, and startBuild itself does nothing.
TEST_F(projectTest, startRefusesABuildFolderThePathRulesForbid) {
  addGame();
  a.m.paths = {pathRule::noSpaces};
  const std::string said = "The setup cannot build in a folder whose path has spaces. Choose another build folder.";
  struct row {
    std::string root;
    bool refused;
  } rows[] = {{home.path("My Games"), true}, {home.path("games"), false}};
  for (auto& r : rows) {
    SCOPED_TRACE(r.root);
    a.st.root = r.root;
    draw();
    EXPECT_TRUE(showsButton("Build my corvane", true, !r.refused));
    EXPECT_EQ(enabled("Build my corvane"), !r.refused);
    auto lines = kit.wrap(said, 14, fontRegular, 602);
    EXPECT_EQ(showsText(lines[0], 56, 318, 14, fontRegular, warn, panel, 610), r.refused);
  }
  a.st.root = home.path("My Games");
  startBuild(a);
  EXPECT_EQ(a.scr, screenStart);
  EXPECT_TRUE(a.logPath.empty());
}

TEST_F(projectTest, startNoteComesFromTheDefaultEntryOrNothing) {
  auto blank = [&] {
    for (int y = 360; y < 500; y++)
      for (int x = 0; x < 620; x += 3)
        if (!(at(x, y) == bg)) return false;
    return true;
  };
  draw();
  EXPECT_TRUE(blank());
  a.m.note = {{"plan9", "Only there."}, {"default", "Pick the folder that holds base.pak."}};
  draw();
  EXPECT_FALSE(blank());
  EXPECT_TRUE(showsText("Pick the folder that holds base.pak.", 15, fontRegular, dim, bg));
}

TEST_F(projectTest, chooseLabelsFollowTheTicks) {
  addGame();
  threeChoices();
  a.scr = screenChoose;
  draw();
  EXPECT_TRUE(showsButton("Build", true, false));
  EXPECT_TRUE(showsButton("Select all", false, true));
  pressText("Harbour maps");
  draw();
  pressText("Editor");
  draw();
  EXPECT_TRUE(showsButton("Build 2", true, true));
  EXPECT_TRUE(showsButton("Select all", false, true));
  pressText("Music");
  draw();
  EXPECT_EQ(*a.st.picked, (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_TRUE(showsButton("Build 3", true, true));
  EXPECT_TRUE(showsButton("Select none", false, true));

  pressButton("Select none");
  EXPECT_FALSE(a.st.picked.has_value());
  draw();
  EXPECT_TRUE(showsButton("Build", true, false));
  EXPECT_FALSE(enabled("Build"));
  pressButton("Build");  // the disabled build button: the game is there, so a build would start
  EXPECT_EQ(a.scr, screenChoose);

  pressText("Music");
  draw();
  pressText("Music");
  ASSERT_TRUE(a.st.picked.has_value());
  EXPECT_TRUE(a.st.picked->empty());

  draw();
  pressButton("Back");  // Back keeps the ticks
  EXPECT_EQ(a.scr, screenStart);
}

TEST_F(projectTest, chooseIgnoresUnknownIdsAndSelectAllDropsThem) {
  threeChoices();
  a.st.picked = std::vector<std::string>{"old", "b"};
  a.scr = screenChoose;
  draw();
  EXPECT_TRUE(showsButton("Build 1", true, true));
  pressButton("Select all");
  EXPECT_EQ(*a.st.picked, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(projectTest, chooseCardsShowTickHoverAndLabels) {
  threeChoices();
  a.st.picked = std::vector<std::string>{"a"};
  a.scr = screenChoose;
  draw(2);
  region first = areaAround("Harbour maps"), second = areaAround("Music");
  draw(2, second.x0 + 20, second.y1 - 6);  // over card b, below its text
  EXPECT_TRUE(kit.hover);
  EXPECT_EQ(at(second.x0 + 20, second.y1 - 6), rgb(0x262b37));
  EXPECT_EQ(at(first.x1 - 12, first.y1 - 6), panel);
  loop.update();
  EXPECT_TRUE(win.hand);

  // Card a is ticked: accent box, white tick; card b is not: edge box (22 units, 14 in, 17 down).
  EXPECT_EQ(at(first.x0 + 14 + 2, first.y0 + 17 + 11), a.accent);
  EXPECT_EQ(at(first.x0 + 14 + 7.5, first.y0 + 17 + 13.5), rgb(0xffffff));
  EXPECT_EQ(at(second.x0 + 14 + 11, second.y0 + 17 + 11), edge);

  // With a note the label sits high and the note below it; without one, the label is centred.
  draw(1);
  EXPECT_TRUE(showsText("Harbour maps", 16, fontBold, ink, panel));
  EXPECT_TRUE(showsText("The coast and its ports", 12, fontRegular, dim, panel));
  EXPECT_TRUE(showsText("Editor", 16, fontBold, ink, panel));
  auto centreY = [](const region& r) { return (r.y0 + r.y1) / 2.0; };
  auto* label = placed.text("Harbour maps");
  auto* note = placed.text("The coast and its ports");
  auto* alone = placed.text("Editor");
  ASSERT_TRUE(label && note && alone);
  EXPECT_LT(label->y + label->h / 2, centreY(areaAround("Harbour maps")));
  EXPECT_GE(note->y, label->y + label->h - 1);
  EXPECT_EQ(areaAround("The coast and its ports"), areaAround("Harbour maps"));
  EXPECT_NEAR(alone->y + alone->h / 2, centreY(areaAround("Editor")), 1);
}

TEST_F(projectTest, chooseSeventhCardStartsTheThirdRow) {
  for (int i = 0; i < 7; i++) a.m.choices.push_back({"c" + std::to_string(i), "Part " + std::to_string(i), ""});
  a.scr = screenChoose;
  draw();
  ASSERT_EQ(kit.nextHits.size(), 7u + 2u);  // the build button is disabled
  // Three cards a row: the seventh starts the third row under the first card.
  region first = kit.nextHits[0].r, fourth = kit.nextHits[3].r, seventh = kit.nextHits[6].r;
  EXPECT_EQ(seventh.x0, first.x0);
  EXPECT_GT(fourth.y0, first.y0);
  EXPECT_GT(seventh.y0, fourth.y0);
  EXPECT_LT(seventh.y1, buttonAt("Back").y0);  // the rows end above the button row
  pressText("Part 6");
  EXPECT_EQ(*a.st.picked, std::vector<std::string>{"c6"});
}
