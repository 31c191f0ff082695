// The remove screen through the frame loop: the list measured aside, the saves shown only once
// ticked, Remove taking exactly the list shown and ending on the start screen as before a first
// build, the saves kept (as a copy) unless the box was ticked. And the saves' row: the newest
// copy found aside, put back after one question, the saves there before kept as a copy first;
// the disk line measured aside.
#include <chrono>
#include <thread>

#include "pipeline/removing.h"
#include "pipeline/survey.h"
#include "screen.h"
#include "ui/labels.h"

namespace {
struct removeScreen : screenTest {
  std::string dir, backups;
  void SetUp() override {
    a.m.title = "Tide";
    a.m.repo = "owner/tide";
    a.m.play = "Play*";
    a.m.saves = {{"default", {"saves/*.sav", "~/.tide/options.ini"}}};
    a.st.built = "5f3a9c1e7b2d4086a1c3e5f7092b4d6e8a0c2e41";
    a.stPath = home.path("config/corvane-launcher/tide.json");
    dir = a.repoDir();
    backups = home.path("root/backups/tide");
    writeText(a.stPath, "{}");
    writeText(dir + "/Play Tide.sh", "#!/bin/sh\n");
    writeText(dir + "/saves/slot1.sav", "slot one");
    writeText(home.path("home/.tide/options.ini"), "options");
    writeText(home.path("root/other/kept.txt"), "another project's");
    loop.surveyEachTick = [&] { survey(a); };
  }
  // No survey's thread may outlive the record it reports to.
  void TearDown() override {
    settle([&] { return !a.surveying; });
  }
  // Runs Update until the list or the removal's end has come back from aside.
  bool settle(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; i++) {
      loop.update();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  std::vector<std::string> shownPaths() {
    std::vector<std::string> out;
    for (auto& r : *a.going)
      if (!r.save || a.alsoSaves) out.push_back(r.path);
    return out;
  }
};

TEST_F(removeScreen, RemovesWhatItListsAndKeepsTheSavesAsACopy) {
  a.show(screenDone);
  draw();
  pressButton("Remove this build\u2026");
  ASSERT_EQ(a.scr, screenRemove);
  ASSERT_TRUE(settle([&] { return a.going.has_value(); }));
  EXPECT_EQ(shownPaths(), (std::vector<std::string>{dir, a.stPath}));
  draw();
  ASSERT_TRUE(showsButton("Remove", true, true));
  pressButton("Remove");
  ASSERT_TRUE(settle([&] { return a.scr == screenStart; }));
  EXPECT_EQ(a.msg, "The build was removed.");
  EXPECT_TRUE(a.st.built.empty());
  EXPECT_FALSE(fileExists(dir) || isDir(dir));
  EXPECT_FALSE(fileExists(a.stPath));
  EXPECT_EQ(readText(home.path("home/.tide/options.ini")), "options");
  EXPECT_EQ(readText(home.path("root/other/kept.txt")), "another project's");
  auto copies = listDir(backups);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(readText(backups + "/" + copies[0] + "/project/saves/slot1.sav"), "slot one");
  // The start screen no longer offers to remove a build that is not there.
  draw();
  EXPECT_NE(placed.button("Change\u2026"), nullptr);
  EXPECT_EQ(placed.button("Remove this build\u2026"), nullptr);
}

TEST_F(removeScreen, TheTickTakesTheSavesAndTheirCopiesToo) {
  writeText(backups + "/2026-12-01-090000-aaaaaaa/project/saves/slot1.sav", "older");
  askRemove(a);
  ASSERT_TRUE(settle([&] { return a.going.has_value(); }));
  draw();
  pressText("Also remove the saves and their copies");  // the box and its label
  EXPECT_TRUE(a.alsoSaves);
  EXPECT_EQ(shownPaths(), (std::vector<std::string>{dir, a.stPath, backups, home.path("home/.tide/options.ini")}));
  draw();
  pressButton("Remove");
  ASSERT_TRUE(settle([&] { return a.scr == screenStart; }));
  EXPECT_FALSE(isDir(backups));
  EXPECT_FALSE(fileExists(home.path("home/.tide/options.ini")));
  EXPECT_TRUE(isDir(home.path("home/.tide")));  // only the file the pattern named
  EXPECT_EQ(readText(home.path("root/other/kept.txt")), "another project's");
}
TEST_F(removeScreen, PutBackAsksOnceAndKeepsTheSavesThereNowFirst) {
  writeText(backups + "/2026-12-01-090000-aaaaaaa/project/saves/slot1.sav", "older");
  writeText(backups + "/2026-12-02-090000-bbbbbbb/project/saves/slot1.sav", "newest copy");
  writeText(backups + "/2026-12-02-090000-bbbbbbb/home/.tide/options.ini", "options then");
  a.launchers = {dir + "/Play Tide.sh"};
  a.show(screenDone);
  ASSERT_TRUE(settle([&] { return !a.copies.empty() && a.buildBytes >= 0; }));
  EXPECT_EQ(a.copies.back(), "2026-12-02-090000-bbbbbbb");
  EXPECT_EQ(a.buildBytes, int64_t(std::string("#!/bin/sh\n").size() + std::string("slot one").size()));
  EXPECT_TRUE(diskLine(a.buildBytes, a.freeBytes, !a.st.built.empty()).starts_with("This build takes 18 bytes; "))
      << diskLine(a.buildBytes, a.freeBytes, !a.st.built.empty());
  draw();
  ASSERT_TRUE(showsButton("Put back\u2026", false, true));
  pressButton("Put back\u2026");
  ASSERT_EQ(a.scr, screenPutBack);
  EXPECT_EQ(readText(dir + "/saves/slot1.sav"), "slot one");  // asked, not done yet
  draw();
  pressButton("Put back");
  ASSERT_TRUE(settle([&] { return a.msg.starts_with("Your saves of 2026-12-02 09:00 are back"); })) << a.msg;
  EXPECT_EQ(a.scr, screenDone);
  EXPECT_EQ(readText(dir + "/saves/slot1.sav"), "newest copy");
  EXPECT_EQ(readText(home.path("home/.tide/options.ini")), "options then");
  // The saves from before the put back are the newest copy now, and the survey sees it.
  ASSERT_TRUE(settle([&] { return a.copies.size() == 3; }));
  std::string kept = backups + "/" + a.copies.back();
  EXPECT_TRUE(a.copies.back().ends_with("-5f3a9c1")) << a.copies.back();
  EXPECT_EQ(readText(kept + "/project/saves/slot1.sav"), "slot one");
  EXPECT_EQ(readText(kept + "/home/.tide/options.ini"), "options");
}

TEST_F(removeScreen, BackOnTheQuestionPutsNothingBack) {
  writeText(backups + "/2026-12-02-090000-bbbbbbb/project/saves/slot1.sav", "newest copy");
  a.show(screenStart);
  ASSERT_TRUE(settle([&] { return !a.copies.empty(); }));
  draw();
  pressButton("Put back\u2026");  // on the start screen
  ASSERT_EQ(a.scr, screenPutBack);
  draw();
  pressButton("Back");
  EXPECT_EQ(a.scr, screenStart);
  EXPECT_EQ(readText(dir + "/saves/slot1.sav"), "slot one");
  EXPECT_EQ(listDir(backups).size(), 1u);
}
}  // namespace
