// Bad input through the real program in a real window: a damaged state file, a state file
// that is a folder, a play pattern of 10,000 stars, an archive of 20,000 entries 200 folders
// deep, a setup that prints 50 MB without a line end, one that prints invalid UTF-8, a
// launcher started with SIGCHLD ignored, and one whose process group is signalled mid-build. Each time the window must
// keep answering, the state file stay as it was or be replaced whole, the program end cleanly, and the running log tell
// how the build ended.
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "common.h"
#include "world.h"

namespace {

const std::string repo = "hardening/proj";
// The Change… button of the start screen, Cancel on the work screen, Back on the fail
// screen, "Open the build folder" on the done screen: a spot of each away from its label.
constexpr int startX = 682, startY = 308, workX = 712, workY = 538, failX = 44, failY = 538, doneX = 622, doneY = 271;

// A project folder whose setup prints what `body` prints, waits for the test's word when
// `wait` (so its output can be looked at while the build runs), then exits with `code`.
std::string project(world& w, const std::string& body, bool wait, int code) {
  std::string dir = w.dir + "/project";
  std::string script = "#!/bin/bash\n" + body + "\n";
  if (wait) script += "for i in $(seq 1200); do [ -e \"$HARDENING_STOP\" ] && break; sleep 0.05; done\n";
  if (code == 0) script += "printf '#!/bin/sh\\n' > 'Play Proj.sh'\n";
  script += "exit " + std::to_string(code) + "\n";
  put(dir + "/setup.sh", script);
  return dir;
}

// The game the build checks for, in the build folder's own "game" folder, where it is found
// whatever the state file says.
void gameInBuildFolder(world& w) { put(w.buildRoot() + "/proj/game/game.dat", "sample game data\n"); }

bool hasLine(const std::string& log, const std::string& part) { return log.find(part) != std::string::npos; }

}  // namespace

TEST(Hardening, StateFileOfRandomBytesIsReadAsTheDefaultsAndLeftAlone) {
  world w(repo, "");
  std::mt19937 rnd(7);
  std::string junk(4096, '\0');
  for (char& c : junk) c = char(rnd());
  junk[0] = '{';  // a start that looks like JSON
  put(w.stateFile("proj"), junk);
  w.launch(HARDENING_LAUNCHER);
  ms a = slowestAnswer(w, startX, startY);
  EXPECT_GE(a.count(), 0) << "the start screen never answered";
  EXPECT_LT(a, answered);
  EXPECT_EQ(w.close(), 0);
  EXPECT_EQ(slurp(w.stateFile("proj")), junk);  // reading never writes
  EXPECT_TRUE(hasLine(w.runningLog(), w.stateFile("proj") + ": ")) << w.runningLog();
  EXPECT_TRUE(hasLine(w.runningLog(), "; the defaults stand\n")) << w.runningLog();
}

TEST(Hardening, StateFileThatIsAFolderStaysAFolderThroughABuild) {
  world w(repo, "");
  w.github.repo(repo, project(w, "echo '[1/1] Built'", false, 0));
  fs::create_directories(w.stateFile("proj"));
  put(w.stateFile("proj") + "/keep", "mine");
  gameInBuildFolder(w);
  w.launch(HARDENING_LAUNCHER, {"-build"});
  ASSERT_TRUE(eventually([&] { return hasLine(w.runningLog(), "setup exit"); }, ms(120000))) << w.runningLog();
  EXPECT_TRUE(hasLine(w.runningLog(), "setup exit 0")) << w.runningLog();
  // The end's save, refused, is logged just before the done screen shows (the build's start
  // logged the first): a probe begun before it would take the work screen for the done one's
  // resting look.
  std::string saving = "saving " + w.stateFile("proj") + ": ";
  auto saves = [&] {
    std::string log = w.runningLog();
    size_t n = 0;
    for (size_t at = log.find(saving); at != std::string::npos; at = log.find(saving, at + 1)) n++;
    return n;
  };
  ASSERT_TRUE(eventually([&] { return saves() >= 2; }, ms(60000))) << w.runningLog();
  std::this_thread::sleep_for(ms(300));
  ms a = slowestAnswer(w, doneX, doneY);
  EXPECT_GE(a.count(), 0) << "the done screen never answered";
  EXPECT_LT(a, answered);
  EXPECT_EQ(w.close(), 0);
  EXPECT_TRUE(fs::is_directory(w.stateFile("proj")));
  EXPECT_TRUE(hasLine(w.runningLog(), w.stateFile("proj") + ": ")) << w.runningLog();
  EXPECT_EQ(slurp(w.stateFile("proj") + "/keep"), "mine");
  // Nothing half-written is left beside it: only the folder and the running log.
  for (auto& e : fs::directory_iterator(w.config + "/corvane-launcher")) {
    std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "proj.json" || name == "launcher.log") << name;
  }
}

TEST(Hardening, PlayPatternOfTenThousandStars) {
  world w(repo, "");
  for (int i = 0; i < 50; i++)
    put(w.buildRoot() + "/proj/Play " + std::string(100, char('a' + i % 26)) + std::to_string(i) + ".sh",
        "#!/bin/sh\n");
  w.launch(STARS_LAUNCHER);
  ms a = slowestAnswer(w, doneX, doneY);  // the launchers are found: the done screen
  EXPECT_GE(a.count(), 0) << "the done screen never answered";
  EXPECT_LT(a, answered);
  EXPECT_EQ(w.close(), 0);
}

TEST(Hardening, ArchiveOfTwentyThousandEntriesTwoHundredDeep) {
  world w(repo, "");
  std::string zipPath = w.dir + "/deep.zip";
  int err = 0;
  zip_t* z = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  std::string setup = "#!/bin/bash\necho '[1/1] Unpacked'\nprintf '#!/bin/sh\\n' > 'Play Proj.sh'\n";
  zip_file_add(z, "proj-main/setup.sh", zip_source_buffer(z, setup.data(), setup.size(), 0), 0);
  std::string deepest;
  for (int i = 0; i < 20000; i++) {
    std::string name = "proj-main/";
    for (int d = 0; d <= i % 200; d++) name += "d/";
    name += "f" + std::to_string(i);
    if (i % 200 == 199) deepest = name.substr(name.find('/') + 1);
    zip_source_t* src = zip_source_buffer(z, "x", 1, 0);
    ASSERT_GE(zip_file_add(z, name.c_str(), src, 0), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
  w.github.zip(repo, zipPath);
  gameInBuildFolder(w);
  w.launch(HARDENING_LAUNCHER, {"-build"});
  ms during = slowestAnswer(w, workX, workY, 1);  // on the work screen while it unpacks, as a rule
  ASSERT_TRUE(eventually([&] { return hasLine(w.runningLog(), "setup exit"); }, ms(300000))) << w.runningLog();
  EXPECT_TRUE(hasLine(w.runningLog(), "setup exit 0")) << w.runningLog();
  EXPECT_TRUE(fs::is_regular_file(w.buildRoot() + "/proj/" + deepest));
  // The build's end reaches the running log before the frame shows the done screen: a probe
  // begun in between would take the work screen for the done one's resting look.
  ASSERT_TRUE(eventually([&] { return hasLine(slurp(w.stateFile("proj")), "\"built\": \"main\""); }, ms(60000)));
  std::this_thread::sleep_for(ms(300));
  ms after = slowestAnswer(w, doneX, doneY);
  EXPECT_GE(during.count(), 0);
  EXPECT_GE(after.count(), 0);
  EXPECT_LT(std::max(during, after), answered);
  EXPECT_EQ(w.close(), 0);
  EXPECT_NE(slurp(w.stateFile("proj")).find("\"built\": \""), std::string::npos);  // replaced whole
}

TEST(Hardening, SetupPrintingFiftyMegabytesWithoutALineEnd) {
  world w(repo, "");
  w.github.repo(repo, project(w, "for i in $(seq 50); do head -c 1048576 /dev/zero | tr '\\0' x; done", true, 3));
  gameInBuildFolder(w);
  w.launch(HARDENING_LAUNCHER, {"-build"});
  ASSERT_TRUE(eventually([&] { return slowestAnswer(w, workX, workY, 1).count() >= 0; }, ms(60000)));
  w.click(116, 538);  // Show details: the output rows, the long line among them
  ASSERT_TRUE(eventually(
      [&] {
        std::error_code ec;
        auto n = fs::file_size(w.buildLog(), ec);
        return !ec && n >= 50u << 20;
      },
      ms(300000)));
  ms during = slowestAnswer(w, workX, workY);
  put(w.stop, "");
  ASSERT_TRUE(eventually([&] { return hasLine(w.runningLog(), "setup exit"); }, ms(60000))) << w.runningLog();
  EXPECT_TRUE(hasLine(w.runningLog(), "setup exit 3: The setup ended with exit code 3.")) << w.runningLog();
  ms after = slowestAnswer(w, failX, failY);  // the fail screen shows the output's tail
  EXPECT_GE(during.count(), 0);
  EXPECT_GE(after.count(), 0);
  EXPECT_LT(std::max(during, after), answered);
  EXPECT_EQ(w.close(), 0);
}

TEST(Hardening, SetupPrintingInvalidUtf8) {
  world w(repo, "");
  std::string body =
      "printf '\\xff\\xfe [1/2] \\xc3(\\n\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80 bad\\n\\xe2\\x82\\n'\n"
      "printf '[2/2] Step \\xc0\\xaf two\\n'\n"
      "printf 'Setup stopped: the \\xff end\\n'";
  w.github.repo(repo, project(w, body, true, 1));
  gameInBuildFolder(w);
  w.launch(HARDENING_LAUNCHER, {"-build"});
  ASSERT_TRUE(eventually([&] { return slurp(w.buildLog()).find("Setup stopped") != std::string::npos; }, ms(120000)));
  w.click(116, 538);
  ms during = slowestAnswer(w, workX, workY);
  put(w.stop, "");
  ASSERT_TRUE(eventually([&] { return hasLine(w.runningLog(), "setup exit"); }, ms(60000))) << w.runningLog();
  // The reason as read from the screen's lines: the bad byte is a replacement character.
  EXPECT_TRUE(hasLine(w.runningLog(), "setup exit 1: The \xef\xbf\xbd end")) << w.runningLog();
  ms after = slowestAnswer(w, failX, failY);
  EXPECT_GE(during.count(), 0);
  EXPECT_GE(after.count(), 0);
  EXPECT_LT(std::max(during, after), answered);
  EXPECT_EQ(w.close(), 0);
  // The build log holds what the terminal showed: each broken byte a replacement character.
  EXPECT_NE(slurp(w.buildLog()).find("\xef\xbf\xbd\xef\xbf\xbd [1/2] \xef\xbf\xbd("), std::string::npos);
}

// Started from a parent that ignores SIGCHLD, a setup that exits 3 is still a failure.
TEST(Hardening, SetupStartedWithChildSignalIgnored) {
  world w(repo, "");
  w.github.repo(repo, project(w, "echo '[1/1] Failing'", false, 3));
  gameInBuildFolder(w);
  w.childSignalIgnored = true;
  w.launch(HARDENING_LAUNCHER, {"-build"});
  ASSERT_TRUE(eventually([&] { return hasLine(w.runningLog(), "setup exit"); }, ms(120000))) << w.runningLog();
  EXPECT_TRUE(hasLine(w.runningLog(), "setup exit 3: The setup ended with exit code 3.")) << w.runningLog();
  ms a = slowestAnswer(w, failX, failY);  // the fail screen
  EXPECT_GE(a.count(), 0);
  EXPECT_LT(a, answered);
  EXPECT_EQ(w.close(), 0);
  EXPECT_EQ(slurp(w.stateFile("proj")).find("\"built\": \"main\""), std::string::npos);
}

// The signals a launcher's process group gets when the terminal it was started from closes,
// at Ctrl+C there, or from a kill of the group, while the setup runs: the setup's daemon in a
// session of its own is gone afterwards, and the log never says its exit code was lost.
TEST(Hardening, SignalToTheLaunchersGroupLeavesNothingOfTheSetup) {
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    world w(repo, "");
    std::string pidFile = w.dir + "/daemon.pid";
    w.github.repo(repo, project(w,
                                "setsid sh -c 'sleep 300 & echo $! > \"" + pidFile + ".tmp\"; mv \"" + pidFile +
                                    ".tmp\" \"" + pidFile + "\"'\necho '[1/1] Waiting'",
                                true, 0));
    gameInBuildFolder(w);
    w.ownGroup = true;
    w.launch(HARDENING_LAUNCHER, {"-build"});
    ASSERT_TRUE(eventually([&] { return fs::exists(pidFile); }, ms(60000))) << w.runningLog();
    int daemon = std::atoi(slurp(pidFile).c_str());
    ASSERT_GT(daemon, 1);
    ASSERT_TRUE(alive(daemon));

    ::kill(-w.pid, sig);
    bool ended = eventually([&] { return ::waitpid(w.pid, nullptr, WNOHANG) == w.pid; }, ms(30000));
    EXPECT_TRUE(ended) << "the launcher outlived " << strsignal(sig);
    if (ended) w.pid = 0;
    EXPECT_TRUE(eventually([&] { return !alive(daemon); }, ms(10000)));
    if (alive(daemon)) ::kill(daemon, SIGKILL);
    EXPECT_FALSE(hasLine(w.runningLog(), "could not be read")) << w.runningLog();
  }
}

// A second window building the same project while the first one does says so and builds
// nothing: one download, one build log, and the first build ends as if alone.
TEST(Hardening, TwoWindowsBuildingOneProjectBuildItOnce) {
  world w(repo, "");
  w.github.repo(repo, project(w, "echo '[1/1] Building'", true, 0));
  gameInBuildFolder(w);
  w.launch(HARDENING_LAUNCHER, {"-build"});
  ASSERT_TRUE(eventually([&] { return hasLine(slurp(w.buildLog()), "[1/1] Building"); }, ms(120000)));
  auto& second = w.launchAnother(HARDENING_LAUNCHER, {"-build"});
  EXPECT_TRUE(eventually([&] { return hasLine(w.runningLog(), "it is being built in another window"); }, ms(30000)))
      << w.runningLog();
  put(w.stop, "");
  ASSERT_TRUE(eventually([&] { return hasLine(w.runningLog(), "setup exit"); }, ms(60000))) << w.runningLog();
  EXPECT_TRUE(hasLine(w.runningLog(), "setup exit 0")) << w.runningLog();
  std::error_code ec;
  size_t logs = 0;
  for (auto& e : fs::directory_iterator(w.buildRoot() + "/logs", ec)) logs += e.path().extension() == ".log";
  EXPECT_EQ(logs, 1u);
  auto asked = w.github.requests();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "/" + repo + "/archive/main.zip"), 1);
  EXPECT_EQ(world::closeWindow(second.pid, second.x), 0);
  EXPECT_EQ(w.close(), 0);
  std::string all = w.runningLog();
  EXPECT_EQ(all.find("setup exit"), all.rfind("setup exit")) << all;  // one build ended, the first
}

// The window closed while a source downloads from a server that gives no validator: no
// partial archive is left that no later build could resume, and the build log ends with its
// line, as a cancel's.
TEST(Hardening, ClosingMidDownloadLeavesNoPartialAndEndsTheLog) {
  world w(repo, "");
  w.github.repo(repo, project(w, "echo '[1/1] Built'", false, 0));
  w.github.fail("/" + repo + "/archive/main.zip", {.stall = 100});
  gameInBuildFolder(w);
  w.launch(HARDENING_LAUNCHER, {"-build"});
  ASSERT_TRUE(eventually([&] { return w.github.stalled() > 0; }, ms(60000)));
  ASSERT_TRUE(eventually([&] { return fs::exists(w.buildRoot() + "/.downloads/hardening-proj.zip"); }, ms(10000)));
  EXPECT_EQ(w.close(), 0);
  std::error_code ec;
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(w.buildRoot() + "/.downloads", ec))
    left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << left.front();
  std::string log = slurp(w.buildLog());
  EXPECT_TRUE(log.find("\n== exit code -2 after ") != std::string::npos && log.ends_with("s\n")) << log;
  EXPECT_TRUE(hasLine(w.runningLog(), "setup exit -2: the window was closed during the build (its output: "))
      << w.runningLog();
}
