// The regions file the end-to-end tests press by: each drawn frame's screen, its buttons with
// their regions and whether they take clicks, and its click areas named by the text inside;
// rewritten only when that changed.
#include <cstdlib>
#include <filesystem>

#include "base/fs.h"
#include "screen.h"

struct regionsTest : screenTest {
  std::string file = home.path("regions");
  regionsTest() {
    setenv("CORVANE_GITHUB_URL", "http://127.0.0.1:1", 1);  // a build started by mistake fails fast
    loop.regionsPath = file;
    a.m.title = "Tidewright Isles";
    a.m.game.name = "Tidewright Isles";
    a.m.game.files = {"base.pak"};
  }
  std::string written() {
    auto r = readFile(file);
    return r ? *r : std::string("(no file)");
  }
  // The line of the button or area labelled `label`, "" when the file has none.
  std::string lineOf(std::string_view label) {
    std::string all = written();
    for (size_t at = 0; at < all.size();) {
      size_t end = all.find('\n', at);
      std::string l = all.substr(at, end - at);
      if (l.size() > label.size() && l.ends_with(std::string(" ") + std::string(label))) return l;
      at = end == std::string::npos ? all.size() : end + 1;
    }
    return "";
  }
  static std::string entry(std::string_view kind, region r, bool on, std::string_view label) {
    return format("%s %d %d %d %d %s %s", std::string(kind).c_str(), r.x0, r.y0, r.x1, r.y1, on ? "on" : "off",
                  std::string(label).c_str());
  }
};

TEST_F(regionsTest, listsTheScreenAndItsButtonsWhereTheyAreDrawn) {
  draw();
  EXPECT_TRUE(written().starts_with("screen start\n")) << written();
  // No game yet: the big button is drawn but takes no click, and the file says so.
  EXPECT_EQ(lineOf("Build my corvane"), entry("button", buttonAt("Build my corvane"), false, "Build my corvane"));
  EXPECT_EQ(lineOf("Choose folder\u2026"),
            entry("button", buttonAt("Choose folder\u2026"), true, "Choose folder\u2026"));

  writeText(home.path("game/base.pak"), "pak");
  a.st.game = home.path("game");
  draw();
  EXPECT_EQ(lineOf("Build my corvane"), entry("button", buttonAt("Build my corvane"), true, "Build my corvane"));
}

TEST_F(regionsTest, aFrameLikeTheLastWritesNothing) {
  draw();
  ASSERT_TRUE(fileExists(file));
  std::filesystem::remove(file);
  draw();  // the same buttons: the file is not written again
  EXPECT_FALSE(fileExists(file));
  a.scr = screenFail;
  draw();
  EXPECT_TRUE(written().starts_with("screen fail\n")) << written();
  EXPECT_NE(lineOf("Try again"), "") << written();
  EXPECT_EQ(lineOf("Open the log"), entry("button", buttonAt("Open the log"), false, "Open the log"));
}

// A changed frame is "drawing" until the window says it is on screen, and only a change
// takes the next number: a test that reads "shown" with one number before and after its
// screenshot knows the screenshot shows that frame.
TEST_F(regionsTest, aFrameIsShownOnlyOnceItIsOnScreen) {
  draw();
  EXPECT_TRUE(written().starts_with("screen start\nframe 1 drawing\n")) << written();
  loop.presented();
  EXPECT_TRUE(written().starts_with("screen start\nframe 1 shown\n")) << written();
  draw();
  loop.presented();
  EXPECT_TRUE(written().starts_with("screen start\nframe 1 shown\n")) << written();
  a.scr = screenFail;
  draw();
  EXPECT_TRUE(written().starts_with("screen fail\nframe 2 drawing\n")) << written();
  EXPECT_NE(lineOf("Try again"), "") << written();
  loop.presented();
  EXPECT_TRUE(written().starts_with("screen fail\nframe 2 shown\n")) << written();
}

TEST_F(regionsTest, aCardIsNamedByItsLabel) {
  a.m.choices = {{"a", "Harbour maps", "The coast and its ports"}, {"b", "Editor", ""}};
  a.scr = screenChoose;
  draw();
  for (auto* label : {"Harbour maps", "Editor"}) {
    region r = areaAround(label);
    EXPECT_EQ(lineOf(label), entry("area", r, true, label)) << written();
  }
  EXPECT_EQ(lineOf("Build"), entry("button", buttonAt("Build"), false, "Build")) << written();
}

TEST_F(regionsTest, onlyTheVariableTurnsItOn) {
  unsetenv("CORVANE_REGIONS");
  frameLoop quiet{a};
  EXPECT_TRUE(quiet.regionsPath.empty());
  EXPECT_EQ(quiet.kit.placed, nullptr);  // nothing placed, nothing kept per frame
  setenv("CORVANE_REGIONS", file.c_str(), 1);
  frameLoop told{a};
  unsetenv("CORVANE_REGIONS");
  EXPECT_EQ(told.regionsPath, file);
  EXPECT_NE(told.kit.placed, nullptr);
}
