// Every scene of the screenshot mode in every language the launcher carries, with each notice
// the launcher can show: each text stays inside the window's margins, each button's label
// inside its button, no other text runs under a button or across another text, and none of
// the launcher's sentences is cut short to fit. German and French run a third longer than
// English; this is where it shows.
#include <gtest/gtest.h>

#include "app/app.h"
#include "frame/loop.h"
#include "base/fs.h"
#include "base/lang.h"
#include "base/manifest.h"
#include "base/text.h"
#include "locate/game.h"
#include "locate/known.h"
#include "locate/pathrules.h"
#include "pipeline/longpath.h"
#include "pipeline/room.h"
#include "pipeline/tools.h"
#include "support.h"

namespace {

struct englishAfter {
  ~englishAfter() { useLanguage("en"); }
};

std::vector<std::string> languages() {
  std::vector<std::string> codes{"en"};
  for (auto& l : embedded_locales()) codes.emplace_back(l.code);
  return codes;
}

struct box {
  double x0, y0, x1, y1;
  box(const region& r) : x0(r.x0), y0(r.y0), x1(r.x1), y1(r.y1) {}
  explicit box(const ui::kit::placedText& t) : x0(t.x), y0(t.y), x1(t.x + t.w), y1(t.y + t.h) {}
};

bool overlaps(const ui::kit::placedText& t, const box& r) {
  return t.x < r.x1 && r.x0 < t.x + t.w && t.y < r.y1 && r.y0 < t.y + t.h;
}

// What is wrong with one drawn frame: each problem names the text.
std::vector<std::string> misfits(const std::vector<ui::kit::placedText>& placed) {
  std::vector<std::string> out;
  const double slack = 0.5;  // rounding of advances to device pixels
  for (auto& t : placed) {
    if (t.x < 36 - slack || t.x + t.w > 864 + slack)
      out.push_back("\"" + t.s + "\" runs past the margins (" + std::to_string(t.x) + " to " +
                    std::to_string(t.x + t.w) + ")");
    // fit's cut: fine for a row of output (x = 52, in its panel), not for a sentence of ours.
    if (t.x != 52 && t.s.find(" \u2026 ") != std::string::npos) out.push_back("\"" + t.s + "\" is cut short");
    if (t.button) {
      if (t.x < t.button->x0 || t.x + t.w > t.button->x1) out.push_back("\"" + t.s + "\" is wider than its button");
      continue;
    }
    for (auto& b : placed) {
      if (b.button && overlaps(t, *b.button)) out.push_back("\"" + t.s + "\" runs under the button \"" + b.s + "\"");
      if (!b.button && &b < &t && overlaps(t, box(b))) out.push_back("\"" + t.s + "\" runs across \"" + b.s + "\"");
    }
  }
  return out;
}

// Each notice the launcher sets, in the language in use, with error texts of a usual length.
std::vector<std::string> notices(const manifest& m) {
  return {
      "",
      tr("Copied the output for a report."),
      format(tr("Started %s."), "Tidewright Isles"),
      format(tr("Could not start it: %s"), "Play.sh: Permission denied"),
      tr("Nothing can open it: install xdg-open or gio."),
      format(tr("Could not open it: %s"), "fork: Resource temporarily unavailable"),
      format(tr("Could not make the shortcuts: %s"), "open x.desktop: Read-only file system"),
      tr("The shortcuts are on your desktop."),
      tr("The shortcuts are in your applications menu and on the desktop."),
      format(tr("Getting %s\u2026"), "Tidewright Isles"),
      format(tr("Couldn't get %s: %s"), "Tidewright Isles", "corvane/tidewright has no release yet"),
      format(tr("GitHub could not be reached: this is the copy of %s."), "2026-12-31 17:05"),
      format(tr("That folder has no %s. Pick the one the game is installed in."), filesText(m).c_str()),
      tr("Stopped. Build again to carry on: finished steps are kept."),
      tr("This project is being built in another window."),
      format(tr("Could not save your settings: %s"), "rename x.json: No space left on device"),
      format(tr("Could not measure the build and the free space: %s"),
             "starting a thread: Resource temporarily unavailable"),
      format(tr("Could not put your saves back: %s"), "starting a thread: Resource temporarily unavailable"),
      format(tr("Could not measure what the removal takes: %s"), "starting a thread: Resource temporarily unavailable"),
      format(tr("Could not start the removal: %s"), "starting a thread: Resource temporarily unavailable"),
  };
}

// Draws each scene the screenshot mode shows and collects what does not fit.
std::vector<std::string> sceneMisfits(App& a) {
  fakeWindow win;
  frameLoop loop(a);
  a.win = &win;  // the pointer outside the window: nothing hovered
  a.shots = "unused";
  std::vector<std::string> out;
  for (int64_t n = 0; n < 10; n++) {
    a.shotN = n;
    a.frame = 8 * n + 1;
    a.shotScene();
    if (a.quitting) break;
    for (auto& notice : notices(a.m)) {
      a.msg = notice;
      std::vector<ui::kit::placedText> placed;
      loop.kit.placed = &placed;
      canvas c(1);
      loop.draw(c.cr);
      loop.kit.placed = nullptr;
      for (auto& p : misfits(placed)) out.push_back("scene " + std::to_string(n) + ": " + p);
    }
    if (a.scr == screenPick) break;
  }
  return out;
}

}  // namespace

// A fresh app of the single-game edition in this language, drawing into win.
std::unique_ptr<App> appIn(const std::string& code, fakeWindow& win) {
  useLanguage(code);
  auto made = newApp(false);
  if (!made) {
    ADD_FAILURE() << code << ": " << made.error().text;
    return nullptr;
  }
  (*made)->win = &win;
  return std::move(*made);
}

TEST(Fit, EveryTextFitsItsBoxInEveryLanguage) {
  tempHome home;
  englishAfter restore;
  auto text = readFile(std::string(CORVANE_SOURCE_DIR) + "/tools/demo/project-choices/launcher/launcher.json");
  ASSERT_TRUE(text) << text.error().text;
  auto choices = decodeManifest(*text);
  ASSERT_TRUE(choices) << choices.error().text;
  ASSERT_FALSE(choices->choices.empty());
  for (auto& code : languages()) {
    useLanguage(code);
    ASSERT_EQ(lang::current().code, code == "en" ? "" : code);
    for (int edition = 0; edition < 3; edition++) {
      auto made = newApp(edition == 2);
      ASSERT_TRUE(made) << made.error().text;
      App& a = **made;
      if (edition == 1) a.load(*choices);  // the choose screen appears only for a project with parts
      for (auto& p : sceneMisfits(a)) ADD_FAILURE() << code << ", edition " << edition << ": " << p;
    }
  }
}

// The rows of the checks before a build, which no screenshot scene shows: the known copy's
// name, the sentence of a copy the project does not know, the hashing's progress, a build
// folder the setup cannot take, and the reasons a build stops with before its setup.
TEST(Fit, TheChecksRowsFitInEveryLanguage) {
  tempHome home;
  englishAfter restore;
  std::string game = home.path("game");
  writeText(game + "/base.pak", "b");
  writeText(game + "/harbour.pak", "h");
  std::vector<knownCopy> known{{"Tidewright Isles 1.0 (USA)", {{"base.pak", std::string(64, 'a')}}},
                               {"Tidewright Isles 1.1 (Europe)", {{"base.pak", std::string(64, 'b')}}}};
  for (auto& code : languages()) {
    fakeWindow win;
    auto app = appIn(code, win);
    ASSERT_TRUE(app);
    App& a = *app;
    frameLoop loop(a);
    a.m.game.known = known;
    a.st.game = a.copyFor = game;
    struct scene {
      const char* what;
      std::function<void()> set;
    } scenes[] = {
        {"a copy it knows",
         [&] {
           a.copy = App::copyIs::known, a.copyText = copyLine(known, {copyVerdict::known, known[1].name, {}});
         }},
        {"a copy it does not know",
         [&] {
           a.copy = App::copyIs::unknown, a.copyText = copyLine(known, {copyVerdict::differs, {}, "harbour.pak"});
         }},
        {"a file missing",
         [&] {
           a.copy = App::copyIs::unknown,
           a.copyText = copyLine(known, {copyVerdict::missing, {}, "maps/harbour-sea.bin"});
         }},
        {"the hashing under way",
         [&] { a.copy = App::copyIs::checking, a.copyDone = 1 << 30, a.copyTotal = 3ll << 30; }},
        {"spaces in the build folder",
         [&] { a.m.paths = {pathRule::noSpaces}, a.st.root = "/home/player/My Games/corvane builds"; }},
        {"letters beyond A to Z", [&] { a.m.paths = {pathRule::ascii}, a.st.root = "/home/joëlle/corvane"; }},
        {"tools missing",
         [&] {
           a.scr = screenFail;
           std::string why =
               missingTools({"cmake", "ninja", "pkg-config"}, "sudo apt install cmake ninja-build pkg-config",
                            [](const std::string&) { return false; })
                   ->shown;
           a.view.with([&](buildView& v) { v.reason = why; });
         }},
        {"paths too long",
         [&] {
           a.scr = screenFail;
           a.view.with([](buildView& v) { v.reason = tooLongSentence({"x", 268, kFileLimit}).shown; });
         }},
        {"no room for the build",
         [&] {
           a.scr = screenFail;
           a.view.with([](buildView& v) {
             v.reason = roomSentence("/home/player/corvane", 9000ll << 20, 512ll << 20, 1).shown;
           });
         }},
    };
    for (auto& sc : scenes) {
      a.scr = screenStart;
      sc.set();
      std::vector<ui::kit::placedText> placed;
      loop.kit.placed = &placed;
      canvas c(1);
      loop.draw(c.cr);
      loop.kit.placed = nullptr;
      for (auto& p : misfits(placed)) ADD_FAILURE() << code << ", " << sc.what << ": " << p;
      // Every line of what was set is drawn: nothing cut short, nothing dropped.
      std::string all;
      for (auto& t : placed) all += t.s + " ";
      std::string said = a.scr == screenFail ? a.view.copy().reason : a.copy == App::copyIs::checking ? "" : a.copyText;
      if (!a.m.paths.empty()) said = folderRefusal(a.m.paths, a.repoDir());
      std::string firstWord = said.substr(0, said.find(' ')), lastWord = said.substr(said.rfind(' ') + 1);
      EXPECT_NE(all.find(lastWord), std::string::npos) << code << ", " << sc.what << ": " << said;
      EXPECT_NE(all.find(firstWord), std::string::npos) << code << ", " << sc.what;
      a.m.paths.clear();
    }
  }
}

// The screens of a removal and of putting saves back, and the start and done screens of a built
// project with its saves' row, its disk line and its remove button, with every notice.
TEST(Fit, TheRemoveScreensFitInEveryLanguage) {
  tempHome home;
  englishAfter restore;
  for (auto& code : languages()) {
    fakeWindow win;
    auto app = appIn(code, win);
    ASSERT_TRUE(app);
    App& a = *app;
    frameLoop loop(a);
    a.st.built = a.commit;
    a.m.note = {{"default",
                 "A note long enough to wrap onto a few rows of the start screen, so that it runs beside "
                 "the button that removes the build, and then some more words to be sure of it."}};
    // A usual depth: a path too long for its row is cut by design, as every path the screens show.
    std::string deep = "/home/player/corvane/tidewright/saves/slot-01";
    a.going = std::vector<App::goingRow>{
        {tr("The project folder"), deep, 2300000000, false}, {tr("Its download"), deep + ".zip", 94000000, false},
        {tr("A build log"), deep + ".log", 123456, false},   {tr("A shortcut"), deep + ".desktop", 312, false},
        {tr("Its saved state"), deep + ".json", 151, false}, {tr("The copies of its saves"), deep, 41000000, true},
        {tr("A save"), deep + ".sav", 5000, true},           {tr("A save"), deep + ".sav", 5000, true}};
    // The saves' row and the disk line, as a survey leaves them.
    a.copies = {"2026-12-30-235959-5f3a9c1", "2026-12-31-170500-5f3a9c1"};
    a.buildBytes = 2345678901, a.freeBytes = 412345678901;
    struct scene {
      screen scr;
      bool alsoSaves, removing, measured;
    } scenes[] = {{screenStart, false, false, true},   {screenDone, false, false, true},
                  {screenRemove, false, false, true},  {screenRemove, true, false, true},
                  {screenRemove, false, false, false}, {screenWork, false, true, true},
                  {screenPutBack, false, false, true}};
    for (auto& sc : scenes) {
      a.scr = sc.scr;
      a.alsoSaves = sc.alsoSaves;
      a.removing = sc.removing;
      auto rows = a.going;
      if (!sc.measured) a.going.reset();
      a.view.with([&](buildView& v) {
        v.stepText = format(tr("Removing %s"), deep.c_str());
        v.step = 2, v.steps = 9;
      });
      if (sc.scr == screenDone)
        a.launchers = {joinPath(a.repoDir(), "Tidewright Isles (corvane).sh"),
                       joinPath(a.repoDir(), "Tidewright Harbours (corvane).sh"),
                       joinPath(a.repoDir(), "Tidewright Bay (corvane).sh"),
                       joinPath(a.repoDir(), "Tidewright Deep (corvane).sh")};
      for (auto& notice : notices(a.m)) {
        for (std::string m :
             {notice, std::string(tr("The build was removed.")), std::string(tr("Putting your saves back\u2026")),
              format(tr("Your saves of %s are back; the ones before are kept as a copy."), "2026-12-31 17:05")}) {
          a.msg = m;
          std::vector<ui::kit::placedText> placed;
          loop.kit.placed = &placed;
          canvas c(1);
          loop.draw(c.cr);
          loop.kit.placed = nullptr;
          for (auto& p : misfits(placed)) ADD_FAILURE() << code << ", screen " << sc.scr << ": " << p;
        }
      }
      a.going = rows;
    }
  }
}

TEST(Fit, TheCheckSeesALabelTooWideAndATextUnderAButton) {
  // The check itself: a plain text across a button and a label wider than its box are caught.
  std::vector<ui::kit::placedText> placed = {
      {"Build", 650, 490, 80, 22, region{634, 478, 864, 532}},
      {"A sentence running into the button", 36, 500, 700, 17, {}},
      {"Far too long a label", 40, 50, 200, 19, region{36, 40, 136, 80}},
      {"Tick what you \u2026 is faster.", 36, 150, 500, 17, {}},
      {"[4/11] Finding \u2026 only once)", 52, 300, 700, 15, {}},  // an output row: may be cut
      {"A notice", 200, 160, 100, 17, {}},                         // across the sentence above it
  };
  auto got = misfits(placed);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_NE(got[0].find("runs under the button \"Build\""), std::string::npos) << got[0];
  EXPECT_NE(got[1].find("wider than its button"), std::string::npos) << got[1];
  EXPECT_NE(got[2].find("is cut short"), std::string::npos) << got[2];
  EXPECT_NE(got[3].find("\"A notice\" runs across \"Tick what"), std::string::npos) << got[3];
}
