// Renders every screen with short and with long texts at scales 1 and 2 into PNG files, for
// a person to look at: `ui_gallery DIR`. Not a test; it checks nothing by itself.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <utility>
#include <vector>

#include "app/app.h"
#include "frame/loop.h"

namespace {

// Sets up one state of the interface after another and has the real frame loop paint each into an
// off-screen cairo surface, saved as a PNG. The entry point passes a name and a callback for each
// state to the render helper, which makes a new window, App and loop per scale and fills in sample
// data. The callback then overrides what its screen needs, and only after that is the picture
// drawn. The fake window stands in for a real one: a pointer that stays where it is put, no button
// held, and key presses only when a callback queues them.
struct stillWindow : Window {
  point at;
  std::vector<keyPress> pending;
  // Hands the queued presses over once and leaves the queue empty, so a later update doesn't see
  // the same keys again.
  std::vector<keyPress> keys() override { return std::exchange(pending, {}); }
  point cursor() override { return at; }
  int held() override { return 0; }
  bool closing() override { return false; }
  void setHand(bool) override {}
  void setTitle(const std::string&) override {}
};

// The sentence ends in a space, so n copies join into one line of 71 * n characters with no line
// break: longText(5) is 355 long.
std::string longText(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "Harbour waters need the original sound bank and the extended tile set. ";
  return s;
}

// Runs set once per scale, each time on a new App, so nothing a callback changes carries over to
// the next picture. The sample values are in place before set runs, which lets a callback replace
// or clear any of them.
void shoot(const std::string& dir, const std::string& name, bool big,
           const std::function<void(App&, stillWindow&, frameLoop&)>& set) {
  std::string tmp = dir + "/game";
  std::filesystem::create_directories(tmp);
  // Small placeholder files under the names the sample manifest lists. Each stream is a temporary,
  // so its file is written and closed before the next one opens.
  for (auto f : {"base.pak", "harbour.pak", "tiles.dat"}) std::ofstream(tmp + "/" + f) << "pak";
  for (double k : {1.0, 2.0}) {
    stillWindow win;
    App a;
    a.win = &win;
    frameLoop loop(a);
    // Set before the callback runs, because "keys" sizes its own surface from this scale.
    loop.kit.k = k;
    a.m.title = big ? "The Tidewright Isles: Complete Harbour Edition" : "Tidewright Isles";
    a.m.repo = "tidewright-works/tidewright-native";
    a.m.accent = "#2f8fd0";
    a.accent = rgb(0x2f8fd0);
    a.m.game = {"Tidewright Isles", {"base.pak"}, "", {}, {}};
    if (big) a.m.game.files = {"base.pak", "harbour.pak|HARBOUR.PAK", "tiles.dat|tiles.bin"};
    a.m.note["default"] = big ? longText(5) : "The first build takes about twenty minutes.";
    a.st.root = big ? "/home/player/Games/corvane builds/a folder with a rather long name that needs shortening/deeper"
                    : "/home/ana/corvane";
    a.st.game = tmp;
    a.found = big ? "Found in your Steam library" : "The folder you chose before";
    set(a, win, loop);
    // Callbacks give the pointer in unscaled units, so it is scaled here, after set: {700, 180}
    // becomes {1400, 360} at scale 2.
    win.at = {win.at.x * k, win.at.y * k};
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(windowWidth * k), int(windowHeight * k));
    cairo_t* cr = cairo_create(s);
    loop.draw(cr);
    cairo_surface_flush(s);
    // For example "done" with long texts at scale 2 becomes done-long-k2.png.
    std::string file = dir + "/" + name + (big ? "-long" : "-short") + (k == 1 ? "-k1" : "-k2") + ".png";
    cairo_surface_write_to_png(s, file.c_str());
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    std::cout << file << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: ui_gallery DIR\n";
    return 2;
  }
  std::string dir = argv[1];
  std::filesystem::create_directories(dir);
  for (bool big : {false, true}) {
    shoot(dir, "start", big, [&](App& a, stillWindow& w, frameLoop&) {
      a.scr = screenStart;
      w.at = {700, 180};
    });
    shoot(dir, "start-missing", big, [&](App& a, stillWindow&, frameLoop&) {
      a.scr = screenStart;
      // Undoes the game folder that shoot filled in.
      a.st.game.clear();
      if (big) a.m.choices = {{"a", "A", ""}};
    });
    shoot(dir, "choose", big, [&](App& a, stillWindow& w, frameLoop&) {
      int n = big ? 12 : 3;
      // Every third card, from c2 on, has no note. Ticking c0 and c2 below therefore shows a
      // ticked card with a note and one without.
      for (int i = 0; i < n; i++)
        a.m.choices.push_back(
            {"c" + std::to_string(i),
             big ? "High-resolution harbour textures and water " + std::to_string(i) : "Part " + std::to_string(i),
             i % 3 == 2 ? ""
             : big      ? longText(1)
                        : "A short note"});
      a.st.picked = std::vector<std::string>{"c0", "c2"};
      a.scr = screenChoose;
      w.at = {400, 200};
    });
    shoot(dir, "work", big, [&](App& a, stillWindow&, frameLoop&) {
      a.scr = screenWork;
      a.details = big;
      a.frame = 20;
      a.view.with([&](buildView& v) {
        v.step = big ? 7 : 0, v.steps = big ? 11 : 0;
        v.stepText =
            big ? "Compiling the engine, the harbour tools, the editor and every one of the optional parts you ticked"
                : "Getting the corvane's source";
        // Counted back from now, so the elapsed time is about 1 h 2 min 5 s in the long picture
        // and 4 s in the short one.
        v.start = std::chrono::system_clock::now() - std::chrono::seconds(big ? 3725 : 4);
        v.lines.clear();
        for (int i = 0; i < (big ? 200 : 3); i++)
          v.lines.push_back(
              big ? "[" + std::to_string(i) +
                        "/200] Building CXX object engine/CMakeFiles/engine.dir/src/render/harbour_water_" + longText(1)
                  : "Downloading tidewright-works/tidewright-native (5f3a9c1)");
      });
    });
    shoot(dir, "done", big, [&](App& a, stillWindow& w, frameLoop&) {
      a.scr = screenDone;
      a.launchers = {"/b/Tidewright (corvane).sh"};
      if (big)
        a.launchers = {"/b/Tidewright Isles Complete Harbour Edition (corvane).sh", "/b/Editor.sh",
                       "/b/Server (corvane).sh", "/b/a.sh", "/b/b.sh"};
      // The short picture has a build equal to the App's current commit, the long one a full
      // 40-digit hash.
      a.st.built = big ? "0123456789abcdef0123456789abcdef01234567" : a.commit;
      a.msg = big ? longText(2) : "";
      w.at = {200, 220};
    });
    // The done screen as a keyboard or gamepad player sees it: the focus ring on Play.
    shoot(dir, "keys", big, [&](App& a, stillWindow& w, frameLoop& loop) {
      a.scr = screenDone;
      a.launchers = {"/b/Tidewright (corvane).sh", "/b/Tidewright editor.sh"};
      a.st.built = a.commit;
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(windowWidth * loop.kit.k),
                                                      int(windowHeight * loop.kit.k));
      cairo_t* cr = cairo_create(s);
      // A first draw on a throwaway surface records the regions that the arrow keys move between;
      // shoot draws the saved picture afterwards.
      loop.draw(cr);
      // Down and then up bring the focus back to where it started, but as key presses they make
      // the ring visible.
      w.pending = {{key::down, ""}, {key::up, ""}};
      loop.update();
      cairo_destroy(cr);
      cairo_surface_destroy(s);
    });
    shoot(dir, "fail", big, [&](App& a, stillWindow&, frameLoop&) {
      a.scr = screenFail;
      a.logPath = big ? "/b/logs/x.log" : "";
      a.msg = big ? "" : "Copied the output for a report.";
      a.view.with([&](buildView& v) {
        v.reason = big ? longText(6) : "Setup stopped: the compiler could not be downloaded.";
        v.lines.clear();
        for (int i = 0; i < 30; i++)
          v.lines.push_back(big ? "    error: harbour_water.cpp:" + std::to_string(i) + ": " + longText(1)
                                : "line " + std::to_string(i));
      });
    });
    shoot(dir, "pick", big, [&](App& a, stillWindow& w, frameLoop&) {
      const char* plats[] = {"PC", "PC", "Console", "PC", "Handheld", "Console", "Arcade", "PC", "Retro", "Web"};
      a.games.emplace();
      // The platform names repeat after ten games. In the long list every fourth game, from 0 to
      // 28, gets the long title.
      for (int i = 0; i < (big ? 29 : 5); i++)
        a.games->push_back({"o/g" + std::to_string(i),
                            i % 4 == 0 && big ? "A Very Long Project Title That Needs Shortening " + std::to_string(i)
                                              : "Project " + std::to_string(i),
                            plats[i % 10]});
      // Runs parallel to games, so it is sized once the list is full; index 1 exists even in the
      // short list of five.
      a.isBuilt.assign(a.games->size(), false);
      a.isBuilt[1] = true;
      // Drops the sample project that shoot filled in. The accent is a separate field and has to
      // be reset as well.
      a.m = manifest{};
      a.accent = defaultAccent;
      if (big) a.plat = "";
      a.scr = screenPick;
      w.at = {350, 200};
    });
  }
  shoot(dir, "pick-tab", false, [&](App& a, stillWindow&, frameLoop&) {
    const char* plats[] = {"PC", "PC", "Console", "PC", "Handheld"};
    a.games.emplace();
    // Indexes plats directly, so the count must not exceed its five entries. Games 0, 1 and 3 are
    // on the "PC" platform selected below.
    for (int i = 0; i < 5; i++)
      a.games->push_back({"o/g" + std::to_string(i), "Project " + std::to_string(i), plats[i]});
    a.isBuilt.assign(5, true);
    a.m = manifest{};
    a.accent = defaultAccent;
    a.plat = "PC";
    a.scr = screenPick;
  });
  shoot(dir, "choose-all-games", false, [&](App& a, stillWindow&, frameLoop&) {
    // Makes the list present but empty, unlike in "choose", which leaves games alone.
    a.games.emplace();
    a.m.choices = {{"a", "Harbour maps", "The coast"}, {"b", "Music", ""}};
    a.scr = screenChoose;
  });
}
