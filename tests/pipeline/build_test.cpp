// Whole builds through the App: the stand-in for GitHub serves the project (a bash setup that
// prints steps and a reason line and writes a launcher) and an extra source; the tests drive
// build, cancel and the frame loop's deferred actions as the window would.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "base/fs.h"
#include "base/text.h"
#include "base/thread.h"
#include "diag/log.h"
#include "frame/loop.h"
#include "pipeline/build.h"
#include "pipeline/output.h"
#include "standin.h"
#include "pipeline/fetch.h"
#include "sums.h"
#include "term/aside.h"
#include "support.h"
#include "zips.h"

namespace {
using namespace std::chrono_literals;

const char* setupScript = R"(#!/usr/bin/env bash
# The sample project's setup: steps, its arguments, then what SETUP_MODE asks for.
printf '\033[1;36m[1/3]\033[0m Checking the game files\n'
echo "args: $*"
echo ran > ran.txt
# Whether the copy of the saves is there before the setup can touch them.
if [ -n "$SETUP_SAVES" ]; then
  if [ -f "$(ls -d "$SETUP_SAVES"/*/ | tail -n 1)project/saves/slot1.sav" ]; then echo copied > saves-seen.txt
  else echo missing > saves-seen.txt; fi
fi
case "${SETUP_MODE:-ok}" in
  fail)
    echo "Setup stopped: the game files are incomplete"
    exit 3 ;;
  long)
    printf 'Setup stopped:'
    for i in $(seq 20000); do printf ' the reason goes on'; done
    printf '\n'
    exit 4 ;;
  quiet)
    sleep 2.5
    echo awake
    sleep 2.5
    exit 0 ;;
  hang)
    setsid bash -c 'sleep 300 & echo $! > "$SETUP_PIDS.daemon"'
    sleep 300 &
    echo "$! $$" > "$SETUP_PIDS"
    printf '[2/3] Waiting for nothing\n'
    wait
    exit 0 ;;
esac
for p in 10 55 100; do printf '\r  %d%%' "$p"; done
printf '\n[2/3] Building\n'
printf '#!/bin/sh\necho play\n' > "Tide (corvane).sh"
chmod +x "Tide (corvane).sh"
printf '[3/3] Done\n'
)";

struct buildTest : ::testing::Test {
  tempHome h;
  standin::server gh;
  App a;

  void SetUp() override {
    ASSERT_TRUE(gh.start());
    setenv("CORVANE_GITHUB_URL", gh.url().c_str(), 1);
    setenv("SETUP_PIDS", h.path("pids").c_str(), 1);
    unsetenv("SETUP_MODE");
    writeText(h.path("project/setup.sh"), setupScript);
    writeText(h.path("project/src/engine.c"), "int engine;");
    writeText(h.path("extra/extra.txt"), "from the extra source");
    gh.repo("owner/tide", h.path("project"));
    gh.repo("owner/extra", h.path("extra"));
    writeText(h.path("game/base.pak"), "the player's own copy");
    configure();
  }
  void configure() { configure(a); }
  void configure(App& a) {
    a.scr = screenStart;
    a.m = manifest{};
    a.m.title = "Tide";
    a.m.repo = "owner/tide";
    a.m.game.files = {"base.pak"};
    a.m.sources = {{"owner/extra", "v2", ""}};
    a.m.setup = {{"windows", {"powershell", "setup.ps1"}},
                 {"default", {"bash", "setup.sh", "--game={game}", "--only={choices}", "--twice={game}:{game}"}}};
    a.m.play = "[Tt]ide*";
    a.m.choices = {{"a", "A", ""}, {"b", "B", ""}, {"c", "C", ""}};
    a.st.root = h.path("root");
    a.st.game = h.path("game");
    a.st.picked = std::vector<std::string>{"c", "a"};
    a.stPath = h.path("config/corvane-launcher/tide.json");
    a.commit = "5f3a9c1e7b2d4086a1c3e5f7092b4d6e8a0c2e41";
  }
  std::vector<long> oldWaits = retryWaitsMs;
  void TearDown() override {
    retryWaitsMs = oldWaits;
    gh.release();
    unsetenv("CORVANE_GITHUB_URL");
    unsetenv("SETUP_MODE");
  }

  // Waits for a condition on the record (checked under mu), or on a copy of the build's view
  // taken just before; false after 30 s.
  bool waitFor(const std::function<bool(const buildView&)>& ok) {
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
      {
        buildView v = a.view.copy();
        std::lock_guard lk(a.mu);
        if (ok(v)) return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  bool waitFor(const std::function<bool()>& ok) {
    return waitFor([&](const buildView&) { return ok(); });
  }
  // The build's view as it is now.
  buildView seen() { return a.view.copy(); }
  // The current build's stop flag.
  std::shared_ptr<std::atomic<bool>> stopFlag() { return seen().stop; }
  // One Update's worth of deferred actions, once the build has queued its end.
  bool finishFrame() {
    if (!waitFor([&] { return !a.later.empty(); })) return false;
    std::vector<action> run;
    {
      std::lock_guard lk(a.mu);
      run.swap(a.later);
    }
    for (auto& f : run) f();
    return true;
  }
  std::string output() { return join(seen().lines, "\n"); }
  std::string launcherLog() { return readText(logPath()); }
};

TEST_F(buildTest, succeeds) {
  startBuild(a);
  {
    std::lock_guard lk(a.mu);
    EXPECT_EQ(a.scr, screenWork);
  }
  ASSERT_TRUE(fileExists(a.stPath));  // saved when the build starts
  ASSERT_TRUE(finishFrame());
  EXPECT_EQ(a.scr, screenDone);
  EXPECT_EQ(a.st.built, a.commit);
  EXPECT_NE(readText(a.stPath).find(a.commit), std::string::npos);
  EXPECT_EQ(a.launchers, std::vector<std::string>{a.repoDir() + "/Tide (corvane).sh"});
  EXPECT_EQ(seen().pid, 0);
  EXPECT_EQ(seen().step, 3);
  EXPECT_EQ(seen().steps, 3);
  EXPECT_EQ(seen().stepText, "Done");
  EXPECT_EQ(seen().reason, "");

  std::string g = h.path("game");
  std::string out = output();
  EXPECT_EQ(a.st.archives.size(), 2u);  // each download's record, checked against the bytes below
  for (size_t at; (at = out.find("\nsha256 ")) != std::string::npos;) out.erase(at, out.find('\n', at + 1) - at);
  EXPECT_TRUE(out.starts_with("Downloading owner/tide (" + a.commit +
                              ")\nDownloading owner/extra (v2)\n\n> bash setup.sh --game=" + g +
                              " --only=a,c --twice=" + g + ":" + g + "\n"))
      << out;
  EXPECT_NE(out.find("\n  100%\n"), std::string::npos) << out;  // CR rewrote the line
  EXPECT_EQ(readText(h.path("root/tide/src/engine.c")), "int engine;");
  EXPECT_EQ(readText(h.path("root/extra.txt")), "from the extra source");  // empty folder name: the root

  std::string log = readText(a.logPath);
  EXPECT_TRUE(log.starts_with("corvane installer: owner/tide at " + a.commit + ", ")) << log;
  EXPECT_NE(log.find("\ngame: " + g + "\nbuilding in: " + a.repoDir() + "\nDownloading owner/tide"), std::string::npos);
  // The log holds what the terminal showed: the line in its last form, once.
  EXPECT_NE(log.find("\n  100%\n[2/3] Building\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("10%"), std::string::npos) << log;
  EXPECT_NE(log.find("\n== exit code 0 after "), std::string::npos);
  EXPECT_TRUE(a.logPath.starts_with(h.path("root/logs/tide-")));
  EXPECT_NE(launcherLog().find("setup exit 0:  (its output: " + a.logPath + ")"), std::string::npos);
}

// Under a thread limit the build's task cannot start: the build ends with a sentence, its
// log closed as any failed build's, nothing counted as running, and the program goes on: the
// next build (with threads again) runs, so the project's lock was let go.
TEST_F(buildTest, aTaskThatCannotStartEndsTheBuildWithASentence) {
  failingThreadStarts = 1;
  startBuild(a);
  EXPECT_EQ(failingThreadStarts.load(), 0);
  failingThreadStarts = 0;
  EXPECT_EQ(a.aside.running(), 0u);
  ASSERT_TRUE(finishFrame());
  EXPECT_EQ(a.scr, screenFail);
  EXPECT_EQ(seen().reason, "Could not start the build: starting a thread: Resource temporarily unavailable");
  EXPECT_NE(readText(a.logPath).find("\nstarting a thread: Resource temporarily unavailable\n\n== exit code -1 after "),
            std::string::npos)
      << readText(a.logPath);
  EXPECT_TRUE(gh.requests().empty());
  startBuild(a);
  ASSERT_TRUE(finishFrame());
  EXPECT_EQ(a.scr, screenDone);
}

// The App's end while its build's setup runs: the setup's whole tree is killed, and the end
// waits for the build's task, which has ended its log and noted its end before the App is
// gone, so nothing of the App is touched after (a sanitizer build sees any touch).
TEST_F(buildTest, anAppEndingDuringItsBuildStopsTheBuildAndWaitsForIt) {
  setenv("SETUP_MODE", "hang", 1);
  auto b = std::make_unique<App>();
  configure(*b);
  startBuild(*b);
  auto running = [&] {
    return b->view.read([](const buildView& v) { return v.stepText == "Waiting for nothing" && v.pid != 0; });
  };
  for (auto end = std::chrono::steady_clock::now() + 30s; !running() && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(running());
  int sleeper = 0, shell = 0, daemon = 0;
  std::ifstream(h.path("pids")) >> sleeper >> shell;
  std::ifstream(h.path("pids.daemon")) >> daemon;
  ASSERT_TRUE(alive(sleeper));
  ASSERT_TRUE(alive(daemon));
  std::string log = b->logPath;

  auto began = std::chrono::steady_clock::now();
  b.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 9s);  // ended by the kill, not by the grace
  EXPECT_NE(readText(log).find("\n== exit code -2 after "), std::string::npos) << readText(log);
  EXPECT_NE(launcherLog().find("setup exit -2: The setup ended with exit code -2. (its output: " + log + ")"),
            std::string::npos);
  term::WaitKills();
  EXPECT_FALSE(alive(sleeper));
  EXPECT_FALSE(alive(shell));
  EXPECT_FALSE(alive(daemon));
}

TEST_F(buildTest, failsWithTheSetupsReason) {
  setenv("SETUP_MODE", "fail", 1);
  startBuild(a);
  ASSERT_TRUE(finishFrame());
  EXPECT_EQ(a.scr, screenFail);
  EXPECT_EQ(seen().reason, "The game files are incomplete");
  EXPECT_EQ(a.st.built, "");
  EXPECT_NE(readText(a.logPath).find("\n== exit code 3 after "), std::string::npos);
  EXPECT_NE(launcherLog().find("setup exit 3: The game files are incomplete (its output: "), std::string::npos);
}

// A reason line of hundreds of kilobytes: the build log has all of it, the screen's line and
// so the reason its head, which the running log records.
TEST_F(buildTest, aHugeReasonLineIsWholeInTheBuildLog) {
  setenv("SETUP_MODE", "long", 1);
  startBuild(a);
  ASSERT_TRUE(finishFrame());
  EXPECT_EQ(a.scr, screenFail);
  std::string whole = "Setup stopped:";
  for (int i = 0; i < 20000; i++) whole += " the reason goes on";
  EXPECT_NE(readText(a.logPath).find("\n" + whole + "\n"), std::string::npos);
  EXPECT_TRUE(seen().reason.starts_with("The reason goes on the reason goes on")) << seen().reason.substr(0, 80);
  EXPECT_LE(seen().reason.size(), maxLineBytes);
  EXPECT_NE(launcherLog().find("setup exit 4: " + seen().reason + " (its output: "), std::string::npos);
}

TEST_F(buildTest, endsBeforeTheSetup) {
  struct row {
    const char* what;
    std::function<void(App&)> change;
    std::string reason;
    std::string inOutput;
    bool extraAsked;
    bool echoed;  // the command line was shown
  } rows[] = {
      {"a download fails: later sources are not tried", [](App& a) { a.m.repo = "owner/gone"; },
       "Could not download owner/gone. Check the internet connection and try again.",
       "downloading owner/gone: 404 Not Found\n", false, false},
      {"no setup command for this system", [](App& a) { a.m.setup.erase("default"); },
       "This installer has no setup command for " + osName() + ".", "", true, false},
      {"the setup cannot start", [](App& a) { a.m.setup["default"] = {"no-such-setup-program-here"}; },
       "Could not start the setup: ", "no-such-setup-program-here", true, true},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    configure();
    r.change(a);
    auto asked = [&] {
      auto all = gh.requests();
      return std::count(all.begin(), all.end(), "/owner/extra/archive/v2.zip");
    };
    auto before = asked();
    startBuild(a);
    ASSERT_TRUE(finishFrame());
    EXPECT_EQ(a.scr, screenFail);
    EXPECT_TRUE(seen().reason.starts_with(r.reason)) << seen().reason;
    EXPECT_NE(output().find(r.inOutput), std::string::npos) << output();
    EXPECT_FALSE(fileExists(a.repoDir() + "/ran.txt"));
    EXPECT_NE(readText(a.logPath).find("\n== exit code -1 after "), std::string::npos);
    EXPECT_EQ(asked() > before, r.extraAsked);
    EXPECT_EQ(output().find("\n> ") != std::string::npos, r.echoed) << output();
  }
}

// The reason shows in the player's language; the running log and the build log keep English.
TEST_F(buildTest, theReasonIsInThePlayersLanguageAndTheLogsInEnglish) {
  configure();
  a.m.repo = "owner/gone";
  useLanguage("de");
  startBuild(a);
  bool ended = finishFrame();
  useLanguage("en");
  ASSERT_TRUE(ended);
  EXPECT_EQ(
      seen().reason,
      "Der Download von owner/gone ist fehlgeschlagen. Pr\u00fcfe die Internetverbindung und versuche es erneut.");
  EXPECT_NE(
      launcherLog().find("setup exit -1: Could not download owner/gone. Check the internet connection and try again."),
      std::string::npos)
      << launcherLog();
}

TEST_F(buildTest, nothingHappensWithoutTheGame) {
  a.st.game = h.path("elsewhere");
  startBuild(a);
  EXPECT_EQ(a.scr, screenStart);
  EXPECT_TRUE(a.logPath.empty());
  EXPECT_FALSE(fileExists(a.stPath));
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(gh.requests().empty());
}

TEST_F(buildTest, cancelDuringTheSetupKillsItsWholeTree) {
  setenv("SETUP_MODE", "hang", 1);
  startBuild(a);
  ASSERT_TRUE(waitFor([&](const buildView& v) { return v.stepText == "Waiting for nothing" && v.pid != 0; }));
  int sleeper = 0, shell = 0, daemon = 0;
  std::ifstream(h.path("pids")) >> sleeper >> shell;
  std::ifstream(h.path("pids.daemon")) >> daemon;  // orphaned, in a session of its own
  ASSERT_TRUE(alive(sleeper));
  ASSERT_TRUE(alive(shell));
  ASSERT_TRUE(alive(daemon));

  cancelBuild(a);
  EXPECT_EQ(a.scr, screenStart);
  EXPECT_EQ(a.msg, "Stopped. Build again to carry on: finished steps are kept.");
  term::WaitKills();  // the kill runs on a task of its own
  EXPECT_FALSE(alive(sleeper));
  EXPECT_FALSE(alive(shell));
  EXPECT_FALSE(alive(daemon));

  ASSERT_TRUE(finishFrame());
  EXPECT_EQ(a.scr, screenStart);  // never the fail screen
  EXPECT_EQ(a.msg, "Stopped. Build again to carry on: finished steps are kept.");
  EXPECT_EQ(seen().pid, 0);
  EXPECT_NE(readText(a.logPath).find("\n== exit code -2 after "), std::string::npos);
  EXPECT_NE(launcherLog().find("setup exit -2: The setup ended with exit code -2. (its output: "), std::string::npos);
}

TEST_F(buildTest, cancelDuringADownloadStartsNoSetup) {
  gh.fail("/owner/extra/archive/v2.zip", {0, -1, 100});
  startBuild(a);
  ASSERT_TRUE(waitFor([&] { return gh.requests().size() == 4; }));  // the extra source's body
  cancelBuild(a);
  ASSERT_TRUE(finishFrame());  // ends long before the 60-second stall limit
  EXPECT_EQ(a.scr, screenStart);
  EXPECT_FALSE(fileExists(a.repoDir() + "/ran.txt"));
  EXPECT_EQ(output().find("\n> "), std::string::npos) << output();
  EXPECT_NE(readText(a.logPath).find("\n== exit code -2 after "), std::string::npos);
  EXPECT_NE(launcherLog().find("setup exit -2: The setup ended with exit code -2. (its output: "), std::string::npos);
}

// What stands in the way where the build writes is replaced, and nothing waits on it: FIFOs
// where the archive puts a file and makes a folder, and as the build log (one for each of
// the next few seconds' names).
TEST_F(buildTest, fifosWhereTheBuildWritesAreReplaced) {
  std::filesystem::create_directories(h.path("root/tide"));
  std::filesystem::create_directories(h.path("root/logs"));
  ASSERT_EQ(mkfifo(h.path("root/tide/setup.sh").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(h.path("root/tide/src").c_str(), 0644), 0);
  auto now = std::chrono::system_clock::now();
  for (int s = 0; s < 5; s++)
    mkfifo(h.path("root/logs/" + buildLogName("tide", now + std::chrono::seconds(s))).c_str(), 0644);
  startBuild(a);
  ASSERT_TRUE(finishFrame());
  EXPECT_EQ(a.scr, screenDone);
  EXPECT_EQ(readText(h.path("root/tide/src/engine.c")), "int engine;");
  EXPECT_NE(readText(a.logPath).find("\n== exit code 0 after "), std::string::npos);
}

// A build waiting for an earlier one to let go of the source folders heeds its own Cancel.
TEST_F(buildTest, aBuildWaitingForTheSourcesCanBeCancelled) {
  gh.fail("/owner/tide/archive/" + a.commit + ".zip", {0, -1, 100});  // stalls for a minute
  startBuild(a);
  ASSERT_TRUE(waitFor([&] { return gh.requests().size() == 2; }));
  auto firstStop = stopFlag();
  startBuild(a);
  std::this_thread::sleep_for(200ms);
  cancelBuild(a);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(finishFrame());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
  EXPECT_EQ(a.scr, screenStart);
  EXPECT_EQ(gh.requests().size(), 2u);  // the second build asked for nothing
  EXPECT_NE(launcherLog().find("setup exit -2:"), std::string::npos);
  firstStop->store(true);
  ASSERT_TRUE(waitFor([&] {
    std::string log = launcherLog();
    return log.find("setup exit -2:") != log.rfind("setup exit -2:");
  }));
}

// A build started while an earlier one is still leaving: the earlier task never touches it.
TEST_F(buildTest, aStaleTaskLeavesTheNewBuildAlone) {
  gh.fail("/owner/tide/archive/" + a.commit + ".zip", {0, -1, 100});
  startBuild(a);
  ASSERT_TRUE(waitFor([&] { return gh.requests().size() == 2; }));
  auto firstStop = stopFlag();
  gh.clearFaults();
  startBuild(a);
  // The first build's cancel, raised only now so its task cannot notice it before the second
  // build is current (as when the user cancels and builds again within its poll interval).
  firstStop->store(true);

  ASSERT_TRUE(finishFrame());
  EXPECT_EQ(a.scr, screenDone);
  EXPECT_TRUE(a.later.empty());
  EXPECT_EQ(seen().reason, "");
  std::string out = output();
  EXPECT_TRUE(out.starts_with("Downloading owner/tide")) << out;
  EXPECT_EQ(out.find("Downloading owner/tide", 1), std::string::npos) << out;  // one build's lines only
  std::string log = readText(a.logPath);
  EXPECT_EQ(log.find("exit code -2"), std::string::npos) << log;
  // the first task did end, reporting only its own build
  ASSERT_TRUE(waitFor([&] { return launcherLog().find("setup exit -2:") != std::string::npos; }));
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(a.later.empty());
}
}  // namespace

namespace {
size_t count(const std::string& s, const std::string& part) {
  size_t n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) n++;
  return n;
}

TEST_F(buildTest, downloadsTriedAgainAndRecorded) {
  retryWaitsMs = {20, 20, 20};
  std::string zip = h.path("tide.zip");
  ASSERT_TRUE(standin::makeArchive(h.path("project"), "tide-" + a.commit, zip));
  gh.zip("owner/tide", zip);
  std::string path = "/owner/tide/archive/" + a.commit + ".zip";
  struct row {
    const char* what;
    standin::fault f;
    screen ends;
    size_t retries;
  } rows[] = {
      {"cut once, then whole", {.cutAt = 0.4, .times = 1}, screenDone, 1},
      {"a server error every time", {.status = 502}, screenFail, 3},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    configure();
    a.st.root = h.path(std::string("root of ") + r.what);
    gh.clearFaults();
    gh.fail(path, r.f);
    startBuild(a);
    ASSERT_TRUE(finishFrame());
    EXPECT_EQ(a.scr, r.ends);
    std::string log = readText(a.logPath);
    EXPECT_EQ(count(log, "; trying again in 0.02 s)\n"), r.retries) << log;
    EXPECT_EQ(count(log, "(try 1 of 4; "), 1u) << log;
    if (r.ends == screenFail) {
      EXPECT_EQ(seen().reason, "Could not download owner/tide. Check the internet connection and try again.");
      EXPECT_NE(log.find("(try 3 of 4; trying again in 0.02 s)\ndownloading owner/tide: 502 Bad Gateway\n"),
                std::string::npos);
      EXPECT_FALSE(isDir(a.repoDir()));
      EXPECT_TRUE(listDir(joinPath(a.st.root, ".downloads")).empty());
      continue;
    }
    std::string sum = sha256sum(zip);
    ASSERT_EQ(sum.size(), 64u);
    EXPECT_NE(log.find(format("\nsha256 %s owner/tide@%s, %lld bytes from %s/codeload/owner/tide/zip/%s\n", sum.c_str(),
                              a.commit.c_str(), (long long)std::filesystem::file_size(zip), gh.url().c_str(),
                              a.commit.c_str())),
              std::string::npos)
        << log;
    ASSERT_EQ(a.st.archives.size(), 2u);
    EXPECT_EQ(a.st.archives[0].sha256, sum);
    EXPECT_NE(readText(a.stPath).find("\"sha256\": \"" + sum + "\""), std::string::npos);
  }
}

TEST_F(buildTest, cancelDuringTheWaitBetweenTries) {
  retryWaitsMs = {60000};
  gh.fail("/owner/tide/archive/" + a.commit + ".zip", {.status = 503});
  startBuild(a);
  ASSERT_TRUE(waitFor(
      [&](const buildView& v) { return join(v.lines, "\n").find("trying again in 60 s") != std::string::npos; }));
  auto began = std::chrono::steady_clock::now();
  cancelBuild(a);
  ASSERT_TRUE(finishFrame());
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);  // not the minute of the wait
  EXPECT_EQ(a.scr, screenStart);
  EXPECT_FALSE(fileExists(a.repoDir() + "/ran.txt"));
  EXPECT_NE(readText(a.logPath).find("\n== exit code -2 after "), std::string::npos);
}

TEST_F(buildTest, stepTextFollowsTheDownload) {
  gh.fail("/owner/tide/archive/" + a.commit + ".zip", {.stall = 100});
  startBuild(a);
  // A small archive: its size in kB, never "0 of 0 MB".
  ASSERT_TRUE(waitFor([&](const buildView& v) {
    return v.stepText.starts_with("Downloading owner/tide: 0 of ") && v.stepText.ends_with(" kB");
  })) << seen().stepText;
  EXPECT_NE(seen().stepText, "Downloading owner/tide: 0 of 0 kB");
  gh.release();
  ASSERT_TRUE(finishFrame());
  EXPECT_EQ(seen().stepText, "Done");
}
}  // namespace

TEST_F(buildTest, aQuietSetupIsNotedOncePerStallInItsLog) {
  setenv("SETUP_MODE", "quiet", 1);
  fakeWindow w;
  a.win = &w;
  a.stallAfter = 1s;
  startBuild(a);
  // The frame loop's ticks, until the build's end action has run.
  frameLoop loop(a);
  for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
    loop.update();
    {
      std::lock_guard lk(a.mu);
      if (a.scr != screenWork) break;
    }
    std::this_thread::sleep_for(30ms);
  }
  EXPECT_EQ(a.scr, screenFail);  // this setup writes no launcher
  std::string log = readText(a.logPath);
  std::string line = "\nNo output for 1 minute. The setup is still running.\n";
  size_t first = log.find(line), awake = log.find("\nawake\n"), second = log.find(line, first + 1);
  ASSERT_NE(first, std::string::npos) << log;
  ASSERT_NE(awake, std::string::npos) << log;
  EXPECT_LT(first, awake) << log;
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_GT(second, awake) << log;
  EXPECT_EQ(log.find(line, second + 1), std::string::npos) << log;
  EXPECT_LT(second, log.find("\n== exit code 0 after ")) << log;
}

namespace {
// The run ends by ending the process right after the window closes, so no task cleans up
// after itself then: whatever a download leaves must already be where it may stay.
TEST_F(buildTest, closingTheWindowMidDownloadLeavesNothingInTheTemporaryFolder) {
  std::string tmp = h.path("tmp"), oldTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  ASSERT_TRUE(makeDirs(tmp));
  setenv("TMPDIR", tmp.c_str(), 1);
  std::string zip = h.path("tide.zip");
  ASSERT_TRUE(standin::makeArchive(h.path("project"), "tide-" + a.commit, zip));
  struct row {
    const char* what;
    bool ready;
    size_t kept;  // files beside the build root once the task has seen the close
  } rows[] = {
      {"an archive made on the fly (weak ETag): nothing to resume", false, 0},
      {"a ready archive (strong ETag): kept with its validator for the next build", true, 2},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    configure();
    a.st.root = h.path(std::string("root ") + (r.ready ? "ready" : "made"));
    standin::server gh;  // a stall, once released, is not armed again: one server a row
    ASSERT_TRUE(gh.start());
    setenv("CORVANE_GITHUB_URL", gh.url().c_str(), 1);
    gh.repo("owner/extra", h.path("extra"));
    r.ready ? gh.zip("owner/tide", zip) : gh.repo("owner/tide", h.path("project"));
    gh.fail("/owner/tide/archive/" + a.commit + ".zip", {.stall = 100});
    fakeWindow w;
    a.win = &w;
    startBuild(a);
    for (auto end = std::chrono::steady_clock::now() + 30s; gh.stalled() == 0;) {
      ASSERT_LT(std::chrono::steady_clock::now(), end);
      std::this_thread::sleep_for(10ms);
    }
    w.close = true;
    EXPECT_TRUE(frameLoop(a).update());
    EXPECT_TRUE(listDir(tmp).empty()) << join(listDir(tmp), " ");
    ASSERT_TRUE(finishFrame());  // the task heeds the close within a second
    EXPECT_EQ(listDir(joinPath(a.st.root, ".downloads")).size(), r.kept)
        << join(listDir(joinPath(a.st.root, ".downloads")), " ");
    a.win = nullptr;
    gh.release();
  }
  setenv("CORVANE_GITHUB_URL", gh.url().c_str(), 1);
  oldTmp.empty() ? unsetenv("TMPDIR") : setenv("TMPDIR", oldTmp.c_str(), 1);
}
}  // namespace

namespace {
// A small file system (8 MB unless told) at `root` while it lives; mounting it needs root.
struct tmpfsMount {
  std::string root, why;
  bool mounted = false;
  explicit tmpfsMount(std::string at, const std::string& size = "8m") : root(std::move(at)) {
    (void)makeDirs(root);
    mounted = ::mount("tmpfs", root.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    if (!mounted)
      why = std::string("mounting a small tmpfs is not permitted here (") + std::strerror(errno) +
            "); run as root to test the room check";
  }
  ~tmpfsMount() {
    if (mounted) ::umount2(root.c_str(), MNT_DETACH);
  }
};

// The room sentence is the build's reason, in the player's language, and the logs have its
// English; nothing is unpacked. Mounting the small file system needs root.
TEST_F(buildTest, aSourceThatDoesNotFitEndsWithTheRoomSentence) {
  std::string root = h.path("small");
  tmpfsMount disk(root);
  if (!disk.mounted) GTEST_SKIP() << disk.why;
  writeText(h.path("project/zeros.bin"), std::string(20 << 20, '\0'));  // a small archive, 20 MB unpacked
  a.st.root = root;
  useLanguage("de");
  startBuild(a);
  bool ended = finishFrame();
  useLanguage("en");
  ASSERT_TRUE(ended);
  EXPECT_EQ(a.scr, screenFail);
  std::string shown = "Nicht genug Platz in " + root + ": Der Quellcode braucht 21 MB, frei sind ";
  EXPECT_TRUE(seen().reason.starts_with(shown) && seen().reason.ends_with(" MB.")) << seen().reason;
  std::string english = "Not enough room in " + root + ": the source needs 21 MB, ";
  EXPECT_NE(readText(a.logPath).find("\n" + english), std::string::npos) << readText(a.logPath);
  EXPECT_NE(launcherLog().find("setup exit -1: " + english), std::string::npos) << launcherLog();
  EXPECT_FALSE(isDir(a.repoDir()));
  EXPECT_TRUE(listDir(joinPath(root, ".downloads")).empty());
}
}  // namespace

namespace {
// The setup's tools are looked up on the PATH the setup inherits, with nothing asked of the
// network when one is missing; the manifest's hint follows their names.
TEST_F(buildTest, aMissingToolEndsTheBuildBeforeAnyDownload) {
  std::string stubs = h.path("stubs");
  writeText(stubs + "/cmake", "#!/bin/sh\n");
  writeText(stubs + "/ninja", "#!/bin/sh\n");
  writeText(stubs + "/cc", "not a program\n");  // there, but not executable
  chmod((stubs + "/cmake").c_str(), 0755);
  chmod((stubs + "/ninja").c_str(), 0755);
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  struct restore {
    std::string p;
    ~restore() { setenv("PATH", p.c_str(), 1); }
  } back{oldPath};
  struct row {
    const char* what;
    std::vector<std::string> needs;
    std::string hint, path, reason;  // reason empty: the build goes on to its setup
  } rows[] = {
      {"one missing, with the hint",
       {"cmake", "ninja", "meson"},
       "sudo apt install meson",
       stubs,
       "The setup needs meson, which is not installed. sudo apt install meson"},
      {"three missing, one of them not executable",
       {"cc", "gcc", "make", "cmake"},
       "",
       stubs,
       "The setup needs cc, gcc and make, which are not installed."},
      {"nothing on PATH", {"cmake", "ninja"}, "", "", "The setup needs cmake and ninja, which are not installed."},
      {"all there", {"cmake", "ninja"}, "", stubs + ":" + oldPath, ""},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    configure();
    a.m.needs = {{"default", r.needs}, {"windows", {"powershell-only"}}};
    if (!r.hint.empty()) a.m.needsHint = {{"default", r.hint}};
    setenv("PATH", r.path.c_str(), 1);
    size_t asked = gh.requests().size();
    startBuild(a);
    bool ended = finishFrame();
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(ended);
    if (r.reason.empty()) {
      EXPECT_EQ(a.scr, screenDone) << seen().reason;
      EXPECT_GT(gh.requests().size(), asked);
      continue;
    }
    EXPECT_EQ(a.scr, screenFail);
    EXPECT_EQ(seen().reason, r.reason);
    EXPECT_EQ(gh.requests().size(), asked);
    EXPECT_FALSE(isDir(a.repoDir()));
    EXPECT_NE(readText(a.logPath).find(r.reason + "\n"), std::string::npos) << readText(a.logPath);
  }
}

// What the build takes beyond its sources ("needs_mb") counts in the room check: a source that
// fits a small disk alone is refused when the build would not fit beside it, before the setup.
TEST_F(buildTest, theBuildsOwnRoomIsCheckedBeforeTheSetupRuns) {
  std::string root = h.path("small");
  tmpfsMount disk(root);
  if (!disk.mounted) GTEST_SKIP() << disk.why;
  struct row {
    int64_t mb;
    bool fits;
  } rows[] = {{0, true}, {4, true}, {9, false}, {int64_t(1) << 40, false}};
  for (auto& r : rows) {
    SCOPED_TRACE(r.mb);
    configure();
    a.st.root = root;
    a.m.needsMb = r.mb;
    std::filesystem::remove_all(a.repoDir());
    startBuild(a);
    ASSERT_TRUE(finishFrame());
    if (r.fits) {
      EXPECT_EQ(a.scr, screenDone) << seen().reason;
      continue;
    }
    EXPECT_EQ(a.scr, screenFail);
    std::string head = "Not enough room in " + root + ": the source and the build need ";
    EXPECT_TRUE(seen().reason.starts_with(head) && seen().reason.ends_with(" MB are free.")) << seen().reason;
    EXPECT_FALSE(fileExists(a.repoDir() + "/ran.txt"));
  }
}

// The saves: copied before a build at another revision than the one last built, before the
// setup runs (the setup looks for the copy), and not before one at the same revision.
TEST_F(buildTest, savesAreCopiedBeforeTheSetupOfANewRevision) {
  std::string backups = h.path("root/backups/tide");
  setenv("SETUP_SAVES", backups.c_str(), 1);
  a.m.saves = {{"default", {"saves/*.sav", "~/.tide/options.ini"}}};
  writeText(h.path("root/tide/saves/slot1.sav"), "slot one");
  writeText(h.path("home/.tide/options.ini"), "options");
  a.st.built = "0123456789abcdef0123456789abcdef01234567";
  startBuild(a);
  bool ended = finishFrame();
  unsetenv("SETUP_SAVES");
  ASSERT_TRUE(ended);
  EXPECT_EQ(a.scr, screenDone) << seen().reason;
  EXPECT_EQ(readText(h.path("root/tide/saves-seen.txt")), "copied\n");
  auto copies = listDir(backups);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(copies[0].ends_with("-0123456")) << copies[0];
  EXPECT_EQ(readText(joinPath(backups, copies[0], "project/saves/slot1.sav")), "slot one");
  EXPECT_EQ(readText(joinPath(backups, copies[0], "home/.tide/options.ini")), "options");
  EXPECT_NE(readText(a.logPath).find("\nKept a copy of 2 save files in " + joinPath(backups, copies[0]) + "\n"),
            std::string::npos);
  // Built again at the same revision: the saves are the build's own, no new copy.
  a.show(screenStart);
  startBuild(a);
  ASSERT_TRUE(finishFrame());
  EXPECT_EQ(a.scr, screenDone);
  EXPECT_EQ(listDir(backups).size(), 1u);
}

// A copy that does not fit stops the build before the setup runs, names the file, and
// deletes nothing: the saves, the project's folder and the older copies stay.
TEST_F(buildTest, aFailedCopyOfTheSavesStopsTheBuildAndDeletesNothing) {
  std::string backups = h.path("root/backups/tide");
  tmpfsMount disk(backups, "1m");
  if (!disk.mounted) GTEST_SKIP() << disk.why;
  writeText(joinPath(backups, "2026-12-01-090000-aaaaaaa/project/saves/slot1.sav"), "older");
  a.m.saves = {{"default", {"saves/*.sav"}}};
  std::string big = h.path("root/tide/saves/slot2.sav");
  writeText(h.path("root/tide/saves/slot1.sav"), "slot one");
  writeText(big, std::string(2 << 20, 'x'));
  a.st.built = "0123456789abcdef0123456789abcdef01234567";
  startBuild(a);
  ASSERT_TRUE(finishFrame());
  EXPECT_EQ(a.scr, screenFail);
  EXPECT_TRUE(seen().reason.starts_with("Could not keep a copy of your saves: " + big + " could not be copied ("))
      << seen().reason;
  EXPECT_FALSE(fileExists(h.path("root/tide/ran.txt")));       // the setup never ran
  EXPECT_EQ(output().find("Downloading"), std::string::npos);  // nor did a download
  EXPECT_EQ(readText(h.path("root/tide/saves/slot1.sav")), "slot one");
  EXPECT_EQ(readText(big).size(), size_t(2 << 20));
  EXPECT_EQ(listDir(backups), std::vector<std::string>{"2026-12-01-090000-aaaaaaa"});
  EXPECT_EQ(readText(joinPath(backups, "2026-12-01-090000-aaaaaaa/project/saves/slot1.sav")), "older");
  EXPECT_EQ(a.st.built, "0123456789abcdef0123456789abcdef01234567");
}
}  // namespace

namespace {
// Failures of this computer end the build with a sentence that names the folder and what is
// wrong with it, after one try: none of them is the internet's, and no try would mend them.
TEST_F(buildTest, localFailuresSayWhatIsWrongAndAreNotTriedAgain) {
  retryWaitsMs = {20, 20, 20};
  std::string notZip = h.path("page.zip"), badCrc = h.path("bad.zip");
  writeText(notZip, "<html>sign in to continue</html>");
  writeZip(badCrc, {dosFile("tide-x/setup.sh", "echo hi"), {"tide-x/data.bin", std::string(5000, 'd'), 0, 0, true}});
  // The reasons name the build root as ROOT.
  const std::string notAFolder =
      "Cannot write in ROOT/.downloads: a file, a pipe or a link that leads nowhere stands where a folder must be. "
      "Move it "
      "away, then build again.";
  struct row {
    const char* what;
    std::function<void(const std::string& root)> arrange;
    std::string reason;
    long asks;  // archive requests: one try, or none when the folder is wrong already
  } rows[] = {
      {"the build folder is on a read-only disk",
       [](const std::string& root) {
         ASSERT_TRUE(makeDirs(root));
         ASSERT_EQ(::mount("tmpfs", root.c_str(), "tmpfs", MS_RDONLY, "size=1m"), 0) << std::strerror(errno);
       },
       "Cannot write in ROOT/.downloads: its disk is read-only. Choose another build folder.", 0},
      {"the archives' folder is a file", [](const std::string& root) { writeText(root + "/.downloads", "mine"); },
       notAFolder, 0},
      {"the archives' folder is a FIFO",
       [](const std::string& root) {
         ASSERT_TRUE(makeDirs(root));
         ASSERT_EQ(mkfifo((root + "/.downloads").c_str(), 0644), 0);
       },
       notAFolder, 0},
      {"the archives' folder is a link that leads nowhere",
       [](const std::string& root) {
         ASSERT_TRUE(makeDirs(root));
         ASSERT_EQ(symlink("/nonexistent/disk", (root + "/.downloads").c_str()), 0);
       },
       notAFolder, 0},
      {"a folder stands where the archive goes",
       [](const std::string& root) { ASSERT_TRUE(makeDirs(keptArchive(root, "owner/tide"))); },
       "Cannot write in ROOT/.downloads: a folder stands where a file must go. Move it away, then build again.", 1},
      {"the answer is no archive", [&](const std::string&) { gh.zip("owner/tide", notZip); },
       "The downloaded archive of owner/tide is damaged (Not a zip archive). Build again to download it anew.", 1},
      {"an entry fails its checksum", [&](const std::string&) { gh.zip("owner/tide", badCrc); },
       "The downloaded archive of owner/tide is damaged (CRC error). Build again to download it anew.", 1},
  };
  int n = 0;
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    configure();
    std::string root = h.path("local root " + std::to_string(++n));
    a.st.root = root;
    r.arrange(root);
    struct unmount {
      std::string p;
      ~unmount() { ::umount2(p.c_str(), MNT_DETACH); }
    } later{root};
    auto asked = [&] {
      auto all = gh.requests();
      return std::count(all.begin(), all.end(), "/owner/tide/archive/" + a.commit + ".zip");
    };
    auto before = asked();
    startBuild(a);
    ASSERT_TRUE(finishFrame());
    EXPECT_EQ(a.scr, screenFail);
    EXPECT_EQ(seen().reason, replaceAll(r.reason, "ROOT", root));
    EXPECT_EQ(asked() - before, r.asks);
    EXPECT_EQ(output().find("trying again"), std::string::npos) << output();
    EXPECT_FALSE(fileExists(a.repoDir() + "/ran.txt"));
    gh.repo("owner/tide", h.path("project"));
  }
}
}  // namespace
