// Talking to GitHub through the local stand-in: get's and release's error texts, the update
// check's quiet failures and its conditions, and a pick from the catalog up to the loaded
// project. Nothing here leaves 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

#include "app/app.h"
#include "catalog/answers.h"
#include "pipeline/build.h"
#include "catalog/releases.h"
#include "print.h"
#include "base/os.h"
#include "base/text.h"
#include "standin.h"
#include "support.h"

using namespace std::chrono_literals;

namespace {
// The kept answers' clock, which a test moves by hand.
std::atomic<std::time_t> fakeNow{0};
std::time_t readFakeNow() { return fakeNow.load(); }

// A stand-in serving both the API and the raw host, with the environment pointing at it, and
// the kept answers' clock at a fixed moment.
struct github {
  standin::server s;
  tempHome home;
  std::time_t (*oldClock)() = answerClock.load();
  github() {
    fakeNow = 1798800000;  // 2027-01-01 11:20 UTC
    answerClock = readFakeNow;
    auto p = s.start();
    EXPECT_TRUE(p) << (p ? "" : p.error().text);
    setenv("CORVANE_GITHUB_API_URL", s.url().c_str(), 1);
    setenv("CORVANE_GITHUB_RAW_URL", s.url().c_str(), 1);
    setenv("CORVANE_GITHUB_URL", s.url().c_str(), 1);
  }
  ~github() {
    answerClock = oldClock;
    s.release();
    unsetenv("CORVANE_GITHUB_API_URL");
    unsetenv("CORVANE_GITHUB_RAW_URL");
    unsetenv("CORVANE_GITHUB_URL");
  }
  std::vector<std::string> asked() const { return s.requests(); }
  // Past the age at which a kept answer is asked for again.
  void later() { fakeNow += answerFresh + 1; }
};

std::string rel(const std::string& tag, bool draft = false) {
  return format(R"({"tag_name": "%s", "html_url": "https://github.com/o/p/releases/tag/%s", "draft": %s,
                   "prerelease": false, "name": "%s"})",
                tag.c_str(), tag.c_str(), draft ? "true" : "false", tag.c_str());
}
std::string list(std::vector<std::string> items) { return "[" + join(items, ",") + "]"; }

// Runs the actions background tasks queue, as Update does, until `done` holds.
bool runLaterUntil(App& a, const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    std::vector<action> todo;
    {
      std::lock_guard<std::mutex> lock(a.mu);
      todo.swap(a.later);
    }
    for (auto& f : todo) f();
    if (done()) break;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A socket bound to a free port of this machine's loopback address; its port in `port`.
int loopbackSocket(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&sa), len), 0);
  EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len), 0);
  port = ntohs(sa.sin_port);
  return fd;
}

// A port of this machine that nothing listens on: bound, asked for its number, closed.
int closedPort() {
  int port = 0;
  close(loopbackSocket(port));
  return port;
}

std::string newTagOf(App& a) {
  std::lock_guard<std::mutex> lock(a.mu);
  return a.newTag;
}
}  // namespace

TEST(Release, ErrorTexts) {
  github g;
  std::string u = g.s.url();
  g.s.releases("o/nomanifest", list({rel("v2.0.0")}));
  g.s.releases("o/drafts", list({rel("v3", true), rel("v2", true)}));
  g.s.releases("o/none", "[]");
  g.s.releases("o/broken", list({rel("v1")}));
  g.s.manifest("o/broken", "v1", "{\"title\": ");
  struct row {
    std::string repo, want;
  } rows[] = {
      {"o/nomanifest", u + "/o/nomanifest/v2.0.0/launcher/launcher.json: 404 Not Found"},
      {"o/drafts", "o/drafts has no release yet"},
      {"o/none", "o/none has no release yet"},
      {"o/unknown", u + "/repos/o/unknown/releases?per_page=5: 404 Not Found"},
  };
  for (auto& r : rows) {
    auto got = release(r.repo);
    ASSERT_FALSE(got) << r.repo;
    EXPECT_EQ(got.error().text, r.want);
  }
  auto broken = release("o/broken");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().text.starts_with("launcher.json: ")) << broken.error().text;
  EXPECT_GT(broken.error().text.size(), std::string("launcher.json: ").size());
}

TEST(Release, NewestPublishedTagAndItsManifest) {
  github g;
  g.s.releases("o/p", list({rel("v9", true), rel("v2.0.0-rc.1"), rel("v1.0.0")}));
  g.s.manifest("o/p", "v2.0.0-rc.1", R"({"Title": "P", "repo": "o/p"})");
  g.s.manifest("o/p", "v9", R"({"title": "draft"})");
  auto got = release("o/p");
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(got->tag, "v2.0.0-rc.1");
  EXPECT_EQ(got->m.title, "P");
  EXPECT_EQ(g.asked(), (std::vector<std::string>{"/repos/o/p/releases", "/o/p/v2.0.0-rc.1/launcher/launcher.json"}));
}

TEST(Get, StatusAndTransportErrors) {
  github g;
  g.s.releases("o/p", "[]");
  g.s.fail("/repos/o/p/releases", {.status = 403});
  auto r = get(g.s.url() + "/repos/o/p/releases", releaseList);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, g.s.url() + "/repos/o/p/releases: 403 Forbidden");
  g.s.clearFaults();
  auto ok = get(g.s.url() + "/repos/o/p/releases", releaseList);
  ASSERT_TRUE(ok) << ok.error().text;
  EXPECT_EQ(ok->body, "[]");
  // Nothing listens on a port that was just closed: the client's own text, not a status.
  std::string url = format("http://127.0.0.1:%d/x", closedPort());
  auto down = get(url, releaseList);
  ASSERT_FALSE(down);
  EXPECT_FALSE(down.error().text.empty());
  EXPECT_EQ(down.error().text.find(url + ": "), std::string::npos) << down.error().text;
}

// A release whose notes make the list `mb` megabytes long.
std::string longNotes(const std::string& tag, int mb) {
  return format(R"({"tag_name": "%s", "html_url": "https://github.com/o/p/releases/tag/%s", "body": "%s"})",
                tag.c_str(), tag.c_str(), std::string(size_t(mb) << 20, 'x').c_str());
}

TEST(Get, AnswerLargerThanItsKind) {
  github g;
  std::string u = g.s.url();
  g.s.fail("/repos/o/endless/releases", {.endless = true});
  g.s.releases("o/long", list({longNotes("v1", 5)}));
  g.s.releases("o/fits", list({longNotes("v1", 3)}));
  g.s.fail("/o/fits/v1/launcher/launcher.json", {.endless = true});
  g.s.releases("o/bigmanifest", list({rel("v1")}));
  g.s.manifest("o/bigmanifest", "v1", R"({"title": ")" + std::string(3 << 20, 't') + R"("})");
  auto listSentence = [&](const std::string& repo) {
    return u + "/repos/" + repo + "/releases?per_page=5 sent more than 4 MB, far more than a release list ever holds";
  };
  auto fileSentence = [&](const std::string& repo) {
    return u + "/" + repo +
           "/v1/launcher/launcher.json sent more than 2 MB, far more than a launcher.json file ever holds";
  };
  struct row {
    std::string repo, want;
  } rows[] = {
      {"o/endless", listSentence("o/endless")},  // no length announced, and no end
      {"o/long", listSentence("o/long")},        // its length announced
      {"o/fits", fileSentence("o/fits")},        // a long list is still read; its manifest never ends
      {"o/bigmanifest", fileSentence("o/bigmanifest")},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.repo);
    auto got = release(r.repo);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, r.want);
  }
  // the update check reads no further either, and says nothing
  g.later();  // the list of o/fits above is kept, and asked for again only after ten minutes
  g.s.releases("o/long", list({longNotes("v0.3.0", 5)}));
  EXPECT_EQ(latest("o/long", "v0.2.1"), releaseRef{});
  EXPECT_EQ(latest("o/endless", "v0.2.1"), releaseRef{});
  g.s.releases("o/fits", list({longNotes("v0.3.0", 3)}));
  EXPECT_EQ(latest("o/fits", "v0.2.1").tag, "v0.3.0");
}

TEST(Latest, QuietOnEveryFailure) {
  github g;
  g.s.releases("o/p", list({rel("v0.3.0"), rel("v0.2.1")}));
  EXPECT_EQ(latest("o/p", "v0.2.1"), (releaseRef{"v0.3.0", "https://github.com/o/p/releases/tag/v0.3.0"}));
  EXPECT_EQ(latest("o/p", "v0.3.0"), releaseRef{});
  EXPECT_EQ(latest("o/unknown", "v0.2.1"), releaseRef{});  // 404
  // Only five releases are asked for: five drafts hide the published sixth.
  g.s.releases("o/drafts",
               list({rel("v6", true), rel("v5", true), rel("v4", true), rel("v3", true), rel("v2", true), rel("v1")}));
  EXPECT_EQ(latest("o/drafts", "v0"), releaseRef{});
  g.later();  // o/p's list is kept: only an old one is asked for, and then it fails
  for (int status : {403, 500}) {
    g.s.fail("/repos/o/p/releases", {.status = status});
    EXPECT_EQ(latest("o/p", "v0.2.1"), releaseRef{}) << status;
  }
}

TEST(Latest, GivesUpAfterFiveSeconds) {
  tempHome home;
  // A host that takes the connection and never answers.
  int port = 0;
  int fd = loopbackSocket(port);
  ASSERT_EQ(listen(fd, 4), 0);
  setenv("CORVANE_GITHUB_API_URL", format("http://127.0.0.1:%d", port).c_str(), 1);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(latest("o/p", "v0.2.1"), releaseRef{});
  // The limit is the point here, not speed: a silent GitHub must not hold the check for long.
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(took, 4s);
  EXPECT_LT(took, 10s);
  close(fd);
  unsetenv("CORVANE_GITHUB_API_URL");
}

TEST(UpdateCheck, StoresTheNewerReleaseUnderMu) {
  github g;
  g.s.releases("o/p", list({rel("v0.1.9")}));  // lower by number, still offered
  App a;
  a.m.repo = "o/p";
  a.startUpdateCheck();
  ASSERT_TRUE(runLaterUntil(a, [&] { return !newTagOf(a).empty(); }));
  std::lock_guard<std::mutex> lock(a.mu);
  EXPECT_EQ(a.newTag, "v0.1.9");
  EXPECT_EQ(a.newURL, "https://github.com/o/p/releases/tag/v0.1.9");
}

TEST(UpdateCheck, NoRequestForAScreenshotRunOrTheCatalog) {
  github g;
  g.s.releases("o/p", list({rel("v0.3.0")}));
  App shots, all;
  shots.m.repo = all.m.repo = "o/p";
  shots.shots = g.home.path("shots");
  all.games = std::vector<entry>{};  // present though empty: the all-games edition
  shots.startUpdateCheck();
  all.startUpdateCheck();
  // A check that does run, started after them, asks once; theirs would have asked first.
  App control;
  control.m.repo = "o/p";
  control.startUpdateCheck();
  ASSERT_TRUE(runLaterUntil(control, [&] { return !newTagOf(control).empty(); }));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(g.asked(), std::vector<std::string>{"/repos/o/p/releases"});
  EXPECT_EQ(newTagOf(shots), "");
  EXPECT_EQ(newTagOf(all), "");
}

namespace {
struct pickFixture {
  github g;
  fakeWindow w;
  App a;
  entry x{"corvane-ports/xport", "X Port", "N64"};
  entry y{"corvane-ports/yport", "Y Port", "PC"};
  pickFixture() {
    a.win = &w;
    a.games = std::vector<entry>{x, y};
    a.title = "Corvane launcher v0.2.1";
    a.toPicker();
    g.s.releases(x.repo, list({rel("v3.0.0", true), rel("v2.1.0")}));
    g.s.manifest(x.repo, "v2.1.0", R"({"title": "X Port", "repo": "corvane-ports/xport", "accent": "#123456",
                                       "game": {"name": "X", "files": ["x.z64"]},
                                       "setup": {"default": ["bash", "setup.sh"]}, "play": "xport*"})");
    g.s.releases(y.repo, list({rel("v1", true)}));
  }
};
}  // namespace

TEST(Pick, LoadsTheManifestAtTheReleaseTag) {
  pickFixture f;
  App& a = f.a;
  a.pick(f.x);
  EXPECT_EQ(a.msg, "Getting X Port\u2026");
  EXPECT_EQ(a.scr, screenPick);  // the picker stays while the fetch runs
  ASSERT_TRUE(runLaterUntil(a, [&] { return a.scr != screenPick; }));
  EXPECT_EQ(a.commit, "v2.1.0");
  EXPECT_EQ(a.msg, "");
  EXPECT_EQ(a.m.title, "X Port");
  EXPECT_EQ(a.m.repo, "corvane-ports/xport");
  EXPECT_EQ(a.scr, screenStart);
  EXPECT_EQ(a.accent, rgb(0x123456));
  EXPECT_EQ(a.stPath, statePath("xport", true));
  EXPECT_EQ(f.w.title, "X Port \u2014 corvane launcher v0.2.1");
  EXPECT_EQ(f.g.asked(), (std::vector<std::string>{"/repos/corvane-ports/xport/releases",
                                                   "/corvane-ports/xport/v2.1.0/launcher/launcher.json"}));
  // Back to the picker: the manifest goes, the tag and the title stay.
  a.toPicker();
  EXPECT_EQ(a.m.title, "");
  EXPECT_EQ(a.scr, screenPick);
  EXPECT_EQ(a.accent, defaultAccent);
  EXPECT_EQ(a.commit, "v2.1.0");
  EXPECT_EQ(f.w.title, "X Port \u2014 corvane launcher v0.2.1");
}

TEST(Pick, BuildsThePickedProjectAtItsTag) {
  pickFixture f;
  App& a = f.a;
  writeText(f.g.home.path("project/setup.sh"), "printf '#!/bin/sh\\n' > xport.sh\nchmod +x xport.sh\n");
  f.g.s.repo(f.x.repo, f.g.home.path("project"));
  writeText(f.g.home.path("game/x.z64"), "the player's own copy");
  a.pick(f.x);
  ASSERT_TRUE(runLaterUntil(a, [&] { return a.scr != screenPick; }));
  a.st.game = f.g.home.path("game");  // as the folder chooser would
  startBuild(a);
  ASSERT_TRUE(runLaterUntil(a, [&] {
    std::lock_guard<std::mutex> l(a.mu);
    return a.scr != screenWork;
  }));
  EXPECT_EQ(a.scr, screenDone) << a.view.copy().reason;
  auto asked = f.g.asked();
  EXPECT_NE(std::find(asked.begin(), asked.end(), "/corvane-ports/xport/archive/v2.1.0.zip"), asked.end());
  EXPECT_EQ(a.st.built, "v2.1.0");
  // The picker shows the mark at once.
  a.toPicker();
  EXPECT_EQ(a.isBuilt, (std::vector<bool>{true, false}));
}

TEST(Pick, FailureOnlySetsTheNotice) {
  pickFixture f;
  App& a = f.a;
  std::string commit = a.commit;
  a.pick(f.y);
  ASSERT_TRUE(runLaterUntil(a, [&] { return a.msg != "Getting Y Port\u2026"; }));
  EXPECT_EQ(a.msg, "Couldn't get Y Port: corvane-ports/yport has no release yet");
  EXPECT_EQ(a.scr, screenPick);
  EXPECT_EQ(a.commit, commit);
  EXPECT_EQ(a.m.repo, "");
  EXPECT_EQ(f.w.title, "");  // never set
}

// A fetched manifest whose paths would leave the build folder is refused at pick time: the
// notice names the field, and the project is neither loaded nor built.
TEST(Pick, AManifestThatLeavesTheBuildFolderIsRefused) {
  pickFixture f;
  App& a = f.a;
  entry z{"corvane-ports/zport", "Z Port", "PC"};
  f.g.s.releases(z.repo, list({rel("v1.0.0")}));
  f.g.s.manifest(z.repo, "v1.0.0", R"({"title": "Z Port", "repo": "evil/..", "play": "*.sh",
                                      "setup": {"default": ["bash", "setup.sh"]}})");
  std::string commit = a.commit;
  a.pick(z);
  ASSERT_TRUE(runLaterUntil(a, [&] { return a.msg != "Getting Z Port\u2026"; }));
  EXPECT_EQ(a.msg,
            "Couldn't get Z Port: launcher.json: \"repo\" is not a GitHub repository: an owner and a name joined by "
            "\"/\", each of letters, digits, \".\", \"-\" and \"_\"");
  EXPECT_EQ(a.scr, screenPick);
  EXPECT_EQ(a.commit, commit);
  EXPECT_EQ(a.m.repo, "");
  EXPECT_EQ(f.w.title, "");
}

TEST(Pick, ALateFetchLeavesARunningBuildAlone) {
  pickFixture f;
  App& a = f.a;
  a.pick(f.x);
  // Wait for the queued action without running it, then let a build start first.
  auto end = std::chrono::steady_clock::now() + 30s;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(a.mu);
      if (!a.later.empty()) break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), end);
    std::this_thread::sleep_for(5ms);
  }
  a.m.title = "Other";
  a.scr = screenWork;
  std::string commit = a.commit;
  ASSERT_TRUE(runLaterUntil(a, [&] {
    std::lock_guard<std::mutex> l(a.mu);
    return a.later.empty();
  }));
  EXPECT_EQ(a.m.title, "Other");
  EXPECT_EQ(a.scr, screenWork);
  EXPECT_EQ(a.commit, commit);
}

// GitHub answers the first pick late, after a second pick has been answered: the second
// project stays, and the late answer changes nothing, not even the notice.
TEST(Pick, TheLastPickWins) {
  pickFixture f;
  App& a = f.a;
  f.g.s.releases(f.y.repo, list({rel("v1.2.0")}));
  f.g.s.manifest(f.y.repo, "v1.2.0", R"({"title": "Y Port", "repo": "corvane-ports/yport",
                                       "game": {"name": "Y", "files": ["y.dat"]},
                                       "setup": {"default": ["bash", "setup.sh"]}, "play": "yport*"})");
  standin::fault late;
  late.stall = 0;
  f.g.s.fail("/repos/" + f.x.repo + "/releases", late);
  a.pick(f.x);
  ASSERT_TRUE(runLaterUntil(a, [&] { return f.g.s.stalled() == 1; }));
  a.pick(f.y);
  ASSERT_TRUE(runLaterUntil(a, [&] { return a.scr != screenPick; }));
  EXPECT_EQ(a.m.title, "Y Port");
  EXPECT_EQ(a.commit, "v1.2.0");

  f.g.s.release();
  // The late answer's action, once queued, run as a tick would.
  for (auto end = std::chrono::steady_clock::now() + 30s;;) {
    {
      std::lock_guard<std::mutex> lock(a.mu);
      if (!a.later.empty()) break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), end);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(runLaterUntil(a, [&] {
    std::lock_guard<std::mutex> l(a.mu);
    return a.later.empty();
  }));
  EXPECT_EQ(a.m.title, "Y Port");
  EXPECT_EQ(a.commit, "v1.2.0");
  EXPECT_EQ(a.scr, screenStart);
  EXPECT_EQ(a.msg, "");
  EXPECT_EQ(f.w.title, "Y Port \u2014 corvane launcher v0.2.1");
}

TEST(Picker, MarksTheProjectsBuiltBefore) {
  tempHome home;
  App a;
  a.games = std::vector<entry>{{"o/done", "Done", "PC"}, {"o/fresh", "Fresh", "PC"}, {"o/never", "Never", "PC"}};
  writeText(home.path("config/corvane-launcher/done.json"), R"({"root": "/r", "built": "v1.0.0"})");
  writeText(home.path("config/corvane-launcher/fresh.json"), R"({"root": "/r", "built": ""})");
  a.m.title = "Left over";
  a.msg = "old notice";
  a.accent = rgb(0x123456);
  a.commit = "v1.0.0";
  a.toPicker();
  EXPECT_EQ(a.isBuilt, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(a.m.title, "");
  EXPECT_EQ(a.msg, "");
  EXPECT_EQ(a.accent, defaultAccent);
  EXPECT_EQ(a.scr, screenPick);
  EXPECT_EQ(a.commit, "v1.0.0");
  // A build recorded since the last visit shows at once.
  writeText(home.path("config/corvane-launcher/fresh.json"), R"({"built": "v2"})");
  a.toPicker();
  EXPECT_EQ(a.isBuilt, (std::vector<bool>{true, true, false}));
}

TEST(Answers, KeptTenMinutesThenAskedAgainWithTheirETag) {
  github g;
  g.s.releases("o/p", list({rel("v1")}));
  g.s.manifest("o/p", "v1", R"({"title": "P", "repo": "o/p"})");
  auto first = release("o/p");
  ASSERT_TRUE(first) << first.error().text;
  auto asks = g.s.asked();
  ASSERT_EQ(asks.size(), 2u);
  EXPECT_EQ(asks[0].header("accept"), "application/vnd.github+json");
  EXPECT_NE(asks[1].header("accept"), "application/vnd.github+json");  // the raw host is not the API
  EXPECT_EQ(asks[0].header("if-none-match"), "");

  fakeNow += answerFresh - 1;  // younger than ten minutes: nothing is asked
  auto second = release("o/p");
  ASSERT_TRUE(second) << second.error().text;
  EXPECT_EQ(second->m.title, "P");
  EXPECT_EQ(second->copyOf, 0);
  EXPECT_EQ(g.s.asked().size(), 2u);

  // Older: both are asked for with the ETag they came with, and the 304s serve the copies.
  fakeNow += 2;
  auto third = release("o/p");
  ASSERT_TRUE(third) << third.error().text;
  EXPECT_EQ(third->tag, "v1");
  EXPECT_EQ(third->m.title, "P");
  asks = g.s.asked();
  ASSERT_EQ(asks.size(), 4u);
  EXPECT_FALSE(asks[2].header("if-none-match").empty());
  EXPECT_FALSE(asks[3].header("if-none-match").empty());
  EXPECT_EQ(g.s.notModified(), 2);  // the tags matched: no body was sent again
  // A 304 makes the copy young again.
  fakeNow += answerFresh - 1;
  ASSERT_TRUE(release("o/p"));
  EXPECT_EQ(g.s.asked().size(), 4u);

  // A list that changed meanwhile is read anew once its copy is old.
  g.s.releases("o/p", list({rel("v2"), rel("v1")}));
  g.s.manifest("o/p", "v2", R"({"title": "P2", "repo": "o/p"})");
  g.later();
  auto fourth = release("o/p");
  ASSERT_TRUE(fourth) << fourth.error().text;
  EXPECT_EQ(fourth->tag, "v2");
  EXPECT_EQ(fourth->m.title, "P2");
}

TEST(Answers, AnUnreachableGitHubOpensThePickFromTheCopyWithItsDate) {
  pickFixture f;
  App& a = f.a;
  a.pick(f.x);
  ASSERT_TRUE(runLaterUntil(a, [&] { return a.scr != screenPick; }));
  EXPECT_EQ(a.msg, "");
  std::time_t copied = fakeNow;
  f.g.later();
  f.g.s.stop();

  a.toPicker();
  a.pick(f.x);
  ASSERT_TRUE(runLaterUntil(a, [&] { return a.scr != screenPick; }));
  EXPECT_EQ(a.commit, "v2.1.0");
  EXPECT_EQ(a.m.title, "X Port");
  EXPECT_EQ(a.msg, "GitHub could not be reached: this is the copy of " + localTimeText(copied, "%Y-%m-%d %H:%M") + ".");

  // A copy dated past what the clock can show is no copy: offered, it would read "the copy of .".
  std::vector<keptAnswer> copies;
  for (const std::string& url : {releasesURL(f.x.repo), manifestURL(f.x.repo, "v2.1.0")}) {
    auto kept = keptFor(url, 1 << 20);
    ASSERT_TRUE(kept) << url;
    copies.push_back(*kept);
  }
  for (std::time_t at : {std::time_t(100000000000000000), std::numeric_limits<std::time_t>::max()}) {
    for (keptAnswer k : copies) {
      k.at = at;
      keep(k);
    }
    a.toPicker();
    a.pick(f.x);
    ASSERT_TRUE(runLaterUntil(a, [&] { return a.msg != "Getting X Port\u2026"; }));
    EXPECT_TRUE(a.msg.starts_with("Couldn't get X Port: ")) << a.msg;
    EXPECT_EQ(a.scr, screenPick);
  }
  for (auto& k : copies) keep(k);

  // A project never fetched has no copy: the pick fails as it always did.
  a.toPicker();
  a.pick(f.y);
  ASSERT_TRUE(runLaterUntil(a, [&] { return a.msg != "Getting Y Port\u2026"; }));
  EXPECT_TRUE(a.msg.starts_with("Couldn't get Y Port: ")) << a.msg;
  EXPECT_EQ(a.scr, screenPick);
}

TEST(Answers, GitHubsLimitGivesTheResetTimeAndLeavesTheUpdateCheckSilent) {
  github g;
  std::string oldTz = getenv("TZ") ? getenv("TZ") : "";
  // Three hours east of UTC: the sentence gives the player's clock, not GitHub's.
  setenv("TZ", "UTC-3", 1);
  tzset();
  g.s.releases("o/p", list({rel("v0.3.0")}));
  g.s.fail("/repos/o/p/releases", {.limitReset = 1798808700});  // 2027-01-01 13:05 UTC
  auto got = release("o/p");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text, "GitHub's limit for requests without an account is reached; try again after 16:05.");

  App a;
  a.m.repo = "o/p";
  {
    std::lock_guard<std::mutex> lock(a.mu);
    a.newTag = "not checked yet";
  }
  a.startUpdateCheck();
  ASSERT_TRUE(runLaterUntil(a, [&] { return newTagOf(a).empty(); }));
  {
    std::lock_guard<std::mutex> lock(a.mu);
    EXPECT_EQ(a.newURL, "");
  }
  // With no requests left the limit is named even when its reset time cannot be read.
  for (const char* reset :
       {"", "soon", "-5", "0x6b3a5c00", "99999999999999999", "123456789012345678901234", "17988087OO"}) {
    g.s.clearFaults();
    g.s.fail("/repos/o/p/releases", {.limitReset = 0, .resetAs = reset});
    auto unread = release("o/p");
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error().text, "GitHub's limit for requests without an account is reached; try again later.")
        << reset;
  }
  // A 403 of another kind is the status, as before.
  g.s.clearFaults();
  g.s.fail("/repos/o/p/releases", {.status = 403});
  auto other = release("o/p");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().text, g.s.url() + "/repos/o/p/releases?per_page=5: 403 Forbidden");
  oldTz.empty() ? unsetenv("TZ") : setenv("TZ", oldTz.c_str(), 1);
  tzset();
}
