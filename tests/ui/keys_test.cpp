// The screens driven by keys through the frame loop with a fake window: Tab walks the
// regions in drawing order, the arrows move over the grids, Enter runs what a click runs,
// Escape is Back and never Cancel, type-ahead in the picker; the ring shows only after a
// key; the copy for a report, the stall notice and the attention request at a build's end.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <tuple>

#include "pipeline/report.h"
#include "screen.h"
#include "ui/labels.h"

namespace {
using namespace std::chrono_literals;

// A port that takes connections and never answers: a download from it waits until cancelled.
struct silentPort {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  silentPort() {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof sa;
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), n) == 0 && listen(fd, 8) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &n) == 0)
      port = ntohs(sa.sin_port);
  }
  ~silentPort() { close(fd); }
};

struct keysTest : screenTest {
  keysTest() {
    a.m.title = "Tidewright Isles";
    a.m.repo = "tidewright-works/tidewright-native";
    a.m.game.name = "Tidewright Isles";
    a.m.game.files = {"base.pak"};
    a.m.setup = {{"default", {"bash", "setup.sh"}}};
    a.commit = "main";
    a.stPath = home.path("config/corvane-launcher/tide.json");
    writeText(home.path("game/base.pak"), "pak");
    a.st.game = home.path("game");
    draw();
  }
  // One tick with these presses, then the next frame.
  void press(std::initializer_list<keyPress> ks) {
    win.pending = ks;
    loop.update();
    draw();
  }
  void press(key k) { press({{k, ""}}); }
  size_t focused() {
    for (size_t i = 0; i < kit.nextHits.size(); i++)
      if (kit.focus && kit.nextHits[i].r == *kit.focus) return i;
    return kit.nextHits.size();
  }
  // The stall notice on its row under the elapsed time; the box compared leaves out its top
  // rows, where the elapsed line's descenders reach.
  bool showsNotice(const std::string& s) {
    canvas ref(kit.k);
    auto r = refKit(ref, bg);
    r->text(ref.cr, s, 36, 240, 13, fontRegular, dim);
    return sameBox(ref, 36, 243, kit.width(s, 13, fontRegular), 13);
  }
  void threeLaunchers() { a.launchers = {"/b/Tide (corvane).sh", "/b/Tide editor.sh", "/b/x.sh"}; }
  // Waits for the build task's end action and runs it, as the next tick would.
  bool ended() {
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
      {
        std::lock_guard lk(a.mu);
        if (!a.later.empty()) break;
      }
      std::this_thread::sleep_for(10ms);
    }
    std::lock_guard lk(a.mu);
    bool any = !a.later.empty();
    a.mu.unlock();
    loop.update();
    a.mu.lock();
    return any;
  }
};
}  // namespace

TEST_F(keysTest, tabWalksTheRegionsInDrawingOrderOnEveryScreen) {
  struct row {
    const char* what;
    std::function<void()> set;
    size_t first;  // the region focused at first
  } rows[] = {
      {"start", [&] { a.scr = screenStart; }, 2},
      {"choose",
       [&] {
         a.m.choices = {{"a", "A", ""}, {"b", "B", ""}, {"c", "C", ""}, {"d", "D", ""}};
         a.st.picked = std::vector<std::string>{"b"};
         a.scr = screenChoose;
       },
       6},
      {"work", [&] { a.scr = screenWork; }, 0},
      {"done", [&] { threeLaunchers(), a.scr = screenDone; }, 0},
      {"fail", [&] { a.logPath = home.path("build.log"), a.scr = screenFail; }, 2},
      {"pick",
       [&] {
         a.games.emplace();
         for (auto t : {"Tide", "Skerry", "Harbour", "Coast"}) a.games->push_back({"o/" + std::string(t), t, "PC"});
         a.isBuilt.assign(4, false);
         a.scr = screenPick;
       },
       2},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    r.set();
    draw();
    draw();
    std::vector<region> order;
    for (auto& h : kit.nextHits) order.push_back(h.r);
    ASSERT_GT(order.size(), 1u);
    EXPECT_EQ(focused(), r.first);
    for (size_t i = 1; i <= order.size(); i++) {
      press(key::tab);
      EXPECT_EQ(focused(), (r.first + i) % order.size());
    }
    press(key::backTab);
    EXPECT_EQ(focused(), (r.first + order.size() - 1) % order.size());
  }
}

TEST_F(keysTest, enterOnBuildStartsTheBuildAClickWouldAndEscapeNeverCancels) {
  silentPort gh;
  ASSERT_NE(gh.port, 0);
  setenv("CORVANE_GITHUB_URL", ("http://127.0.0.1:" + std::to_string(gh.port)).c_str(), 1);
  for (bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "Enter" : "click");
    a.scr = screenStart;
    draw();
    uint64_t before = a.buildNumber();
    if (byKey)
      press(key::enter);
    else
      pressButton("Build my corvane"), draw();
    EXPECT_EQ(a.scr, screenWork);
    EXPECT_EQ(a.buildNumber(), before + 1);
    EXPECT_TRUE(readText(a.logPath).starts_with("corvane installer: tidewright-works/tidewright-native at main,"));
    EXPECT_TRUE(fileExists(a.stPath));

    // Right after each key, so that a cancel followed by a new build cannot pass for neither.
    for (key k : {key::escape, key::start}) {
      press(k);
      buildView v = a.view.copy();
      EXPECT_EQ(a.scr, screenWork) << int(k);
      EXPECT_EQ(v.number, before + 1) << int(k);
      EXPECT_FALSE(v.stop->load()) << int(k);
    }
    // Cancel is reached like any button: Tab from "Show details".
    press(key::tab);
    press(key::enter);
    EXPECT_EQ(a.scr, screenStart);
    EXPECT_TRUE(a.view.copy().stop->load());
    EXPECT_TRUE(ended());
  }
  unsetenv("CORVANE_GITHUB_URL");
}

TEST_F(keysTest, escapeIsTheScreensBackButton) {
  a.m.choices = {{"a", "A", ""}};
  for (screen s : {screenChoose, screenFail}) {
    a.scr = s;
    draw();
    press(key::escape);
    EXPECT_EQ(a.scr, screenStart) << s;
  }
  a.st.game.clear();  // nothing is primary here, and there is no Back
  draw();
  press(key::escape);
  press(key::start);
  EXPECT_EQ(a.scr, screenStart);
}

TEST_F(keysTest, arrowsMoveOverTheChooseGrid) {
  a.m.choices = {{"a", "A", ""}, {"b", "B", ""}, {"c", "C", ""}, {"d", "D", ""}, {"e", "E", ""}};
  a.st.picked = std::vector<std::string>{"a"};
  a.scr = screenChoose;
  draw();
  draw();
  ASSERT_EQ(focused(), 7u);  // the build button, after five cards, Back and the switch
  press(key::up);            // the card of its column, over the short second row
  EXPECT_EQ(focused(), 2u);
  press(key::up);  // nothing above: stays
  EXPECT_EQ(focused(), 2u);
  press(key::left);
  EXPECT_EQ(focused(), 1u);
  press(key::left);
  EXPECT_EQ(focused(), 0u);
  press(key::left);  // the edge: stays
  EXPECT_EQ(focused(), 0u);
  press(key::down);
  EXPECT_EQ(focused(), 3u);
  // Ticks "d", as a click on its card would; a letter just before it starts no title here.
  press({{key::text, "d"}, {key::space, ""}});
  EXPECT_EQ(a.m.picked(a.st.picked), (std::vector<std::string>{"a", "d"}));
  press(key::down);
  EXPECT_EQ(focused(), 5u);  // Back
  press(key::enter);
  EXPECT_EQ(a.scr, screenStart);
}

TEST_F(keysTest, pickerArrowsAndTypeAhead) {
  a.games.emplace();
  const char* titles[] = {"Tidewright Isles", "Skerry Lights", "Harbour", "Skerry Dark", "tide pools"};
  for (auto t : titles) a.games->push_back({"o/x", t, "PC"});
  a.games->back().platform = "Mac";
  a.isBuilt.assign(5, false);
  a.scr = screenPick;
  draw();
  draw();
  // Tabs "All games", "PC", "Mac", then the five games.
  ASSERT_EQ(kit.nextHits.size(), 8u);
  EXPECT_EQ(focused(), 3u);
  press(key::right);
  EXPECT_EQ(focused(), 4u);
  press(key::down);
  EXPECT_EQ(focused(), 7u);  // the second row, same column
  press(key::up);
  press(key::up);
  EXPECT_EQ(focused(), 2u);  // the tab nearest above: "Mac", the last
  press({{key::text, "s"}});
  EXPECT_EQ(focused(), 4u);
  press({{key::text, "K"},
         {key::text, "e"},
         {key::text, "r"},
         {key::text, "r"},
         {key::text, "y"},
         {key::space, ""},
         {key::text, "d"}});
  EXPECT_EQ(focused(), 6u);  // a space within a second belongs to the title
  EXPECT_EQ(a.scr, screenPick);
  for (int i = 0; i < 31; i++) loop.update();
  draw();
  press({{key::text, "t"}, {key::text, "i"}, {key::text, "d"}, {key::text, "e"}, {key::space, ""}, {key::text, "p"}});
  EXPECT_EQ(focused(), 7u);
  for (int i = 0; i < 31; i++) loop.update();
  draw();
  press({{key::text, "x"}});  // nothing starts so: the focus stays
  EXPECT_EQ(focused(), 7u);
  press(key::up), press(key::up);
  EXPECT_EQ(focused(), 2u);
  press(key::enter);
  EXPECT_EQ(a.plat, "Mac");
}

TEST_F(keysTest, theRingShowsOnlyAfterAKeyAndAMousePressHidesIt) {
  auto pixels = [&] {
    cairo_surface_flush(c->s);
    auto* d = cairo_image_surface_get_data(c->s);
    return std::string(reinterpret_cast<char*>(d), size_t(cairo_image_surface_get_stride(c->s)) * 580);
  };
  draw();
  std::string mouseOnly = pixels();
  region build = *kit.focus;
  EXPECT_NE(at(build.x0 - 4, (build.y0 + build.y1) / 2.0), a.accent);
  press(key::backTab);
  press(key::tab);  // back on Build, now with the ring
  EXPECT_EQ(*kit.focus, build);
  EXPECT_EQ(at(build.x0 - 4, (build.y0 + build.y1) / 2.0), a.accent);
  EXPECT_EQ(at((build.x0 + build.x1) / 2.0, build.y1 + 4), a.accent);
  EXPECT_TRUE(pixels() != mouseOnly);
  click(5, 300);  // on nothing
  draw();
  std::string now = pixels();
  size_t d = 0;
  while (d < now.size() && now[d] == mouseOnly[d]) d++;
  EXPECT_EQ(d, now.size()) << d / 4 % 900 << "," << d / 4 / 900 << " " << now.size() << " " << mouseOnly.size();
}

TEST_F(keysTest, copyTakesTheHeaderAndTheLast200LinesWithHomeAsTilde) {
  std::string h = home.path("home");
  std::string log =
      "corvane installer: o/tide at main, linux/amd64\ngame: " + h + "/games/tide\nbuilding in: " + h + "x/b\n";
  for (int i = 1; i <= 300; i++) log += "line " + std::to_string(i) + " in " + h + "/b\n";
  log += "\n== exit code 1 after 3s\n";
  a.logPath = home.path("root/logs/tide.log");
  writeText(a.logPath, log);
  press({{key::copy, ""}});  // the start screen has nothing to copy
  EXPECT_EQ(win.clipboard, "");
  a.scr = screenFail;
  draw();
  EXPECT_TRUE(showsText("Ctrl+C copies the output for a report.", 378, 529, 13, fontRegular, dim, bg, 270));
  press({{key::copy, ""}});
  std::string want = "corvane installer: o/tide at main, linux/amd64\ngame: ~/games/tide\nbuilding in: " + h + "x/b\n";
  for (int i = 103; i <= 300; i++) want += "line " + std::to_string(i) + " in ~/b\n";
  want += "\n== exit code 1 after 3s\n";
  EXPECT_EQ(win.clipboard, want);
  EXPECT_EQ(a.msg, "Copied the output for a report.");
  // What the setup printed may be anything: the copy is clean text, whole past a NUL.
  writeText(a.logPath, log + std::string("bad \xff byte\0 and after\n", 22));
  press({{key::copy, ""}});
  EXPECT_TRUE(win.clipboard.ends_with("\n== exit code 1 after 3s\nbad \ufffd byte and after\n")) << win.clipboard;
}

TEST_F(keysTest, theEndOfABuildAsksForAttentionOnlyWhenLookedAway) {
  struct row {
    bool focusedWin;
    screen end;
    std::string shots;
    int flashes;
  } rows[] = {
      {false, screenDone, "", 1},      {false, screenFail, "", 1},
      {true, screenDone, "", 0},       {false, screenStart, "", 0},  // a cancel: the player did it
      {false, screenDone, "shots", 0},
  };
  for (auto& r : rows) {
    win.flashes = 0;
    win.hasFocus = r.focusedWin;
    a.shots = r.shots;
    a.scr = screenWork;
    loop.update();
    a.defer([&] { a.scr = r.end; });
    loop.update();
    loop.update();
    EXPECT_EQ(win.flashes, r.flashes) << r.end << " " << r.focusedWin;
  }
  a.shots.clear();
}

TEST_F(keysTest, aQuietSetupGetsTheStallNoticeAndOneLogLinePerStall) {
  // The screen speaks the player's language; the log stays English.
  useLanguage("de");
  struct english {
    ~english() { useLanguage("en"); }
  } restore;
  a.scr = screenWork;
  std::string path = home.path("stall.log");
  std::FILE* f = std::fopen(path.c_str(), "w+");
  ASSERT_NE(f, nullptr);
  auto now = std::chrono::system_clock::now();
  auto quietFor = [&](std::optional<std::chrono::seconds> s) {
    if (s) a.view.with([&](buildView& v) { v.lastOut = now - *s; });
  };
  a.view.with([&](buildView& v) {
    v.pid = noSuchPid;  // a setup runs
    v.runLog = f;
    v.start = now - 1400s;
  });
  const std::string five = "Seit 5 Minuten keine Ausgabe. Das Setup läuft noch.";
  struct row {
    const char* what;
    std::optional<std::chrono::seconds> quiet;  // since the last output; none: no new output
    const char* shown;                          // null: no notice
  } rows[] = {
      {"just under the limit", 299s, nullptr},
      {"past it", 301s, "Seit 5 Minuten keine Ausgabe. Das Setup läuft noch."},
      {"the next tick: no second log line", std::nullopt, "Seit 5 Minuten keine Ausgabe. Das Setup läuft noch."},
      {"the next output", 0s, nullptr},
      {"a longer silence after it", 1261s, "Seit 21 Minuten keine Ausgabe. Das Setup läuft noch."},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    quietFor(r.quiet);
    loop.update();
    draw();
    if (r.shown)
      EXPECT_TRUE(showsNotice(r.shown));
    else
      EXPECT_FALSE(showsNotice(five));
  }
  a.stallAfter = 10min;  // a shorter or longer limit is the App's setting
  quietFor(599s);
  loop.update();
  draw();
  EXPECT_FALSE(showsNotice("Seit 9 Minuten keine Ausgabe. Das Setup läuft noch."));
  a.view.with([&](buildView& v) {
    v.pid = 0;  // the setup ended: nothing is running to be quiet
    v.lastOut = now - 700s;
  });
  loop.update();
  draw();
  EXPECT_FALSE(showsNotice("Seit 11 Minuten keine Ausgabe. Das Setup läuft noch."));
  std::fclose(f);
  EXPECT_EQ(readText(path),
            "\nNo output for 5 minutes. The setup is still running.\n"
            "\nNo output for 21 minutes. The setup is still running.\n");
}

TEST(stallLine, wholeMinutesInTheRightForm) {
  struct row {
    int64_t seconds;
    const char* english;
  } rows[] = {
      {0, "No output for 1 minute. The setup is still running."},
      {119, "No output for 1 minute. The setup is still running."},
      {120, "No output for 2 minutes. The setup is still running."},
      {300, "No output for 5 minutes. The setup is still running."},
      {int64_t(1) << 40, "No output for 1073741824 minutes. The setup is still running."},
  };
  for (auto& r : rows) {
    EXPECT_EQ(stallLine(r.seconds).english, r.english) << r.seconds;
    EXPECT_EQ(stallLine(r.seconds).shown, r.english) << r.seconds;
  }
}

// The new sentences have their room in every language: the fail screen's hint between its
// buttons, the stall notice on its own row.
TEST_F(keysTest, theHintAndTheNoticeFitInEveryLanguage) {
  struct english {
    ~english() { useLanguage("en"); }
  } restore;
  std::vector<std::string> codes{"en"};
  for (auto& l : embedded_locales()) codes.emplace_back(l.code);
  ASSERT_GT(codes.size(), 1u);
  a.logPath = home.path("build.log");
  a.view.with([](buildView& v) {
    v.pid = noSuchPid;
    v.lastOut = std::chrono::system_clock::now() - 1500s;
  });
  for (auto& code : codes) {
    SCOPED_TRACE(code);
    useLanguage(code);
    for (auto [s, want] : {std::pair{screenFail, std::string(tr("Ctrl+C copies the output for a report."))},
                           std::pair{screenWork, stallLine(1500).shown}}) {
      a.scr = s;
      draw();
      auto* it = placed.text(want);
      ASSERT_NE(it, nullptr) << want;
      if (s == screenFail) {
        // Between the buttons of the bottom row, some room clear of both.
        region open = buttonAt(tr("Open the log")), again = buttonAt(tr("Try again"));
        EXPECT_GE(it->x, open.x1 + 6) << want;
        EXPECT_LE(it->x + it->w, again.x0 - 6) << want;
        EXPECT_GE(it->y, open.y0) << want;
        EXPECT_LE(it->y + it->h, open.y1) << want;
      } else {
        // Its own row under the elapsed time (the text drawn before it), inside the margins.
        ASSERT_GT(it, placed.all.data()) << want;
        const auto& elapsed = it[-1];
        EXPECT_GE(it->y, elapsed.y + elapsed.h) << want;
        EXPECT_GE(it->x, margin) << want;
        EXPECT_LE(it->x + it->w, contentRight) << want;
      }
    }
  }
}
