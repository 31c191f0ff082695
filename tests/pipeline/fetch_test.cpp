// fetch against the local stand-in for GitHub: the redirect, the status texts, a body cut
// short, a stalled transfer, a cancel, and a Git working copy that is never asked for.
#include <atomic>
#include <thread>

#include "base/fs.h"
#include "base/text.h"
#include "pipeline/fetch.h"
#include "pipeline/longpath.h"
#include "standin.h"
#include "support.h"
#include "tree.h"

namespace {
struct fetchTest : ::testing::Test {
  tempHome h;
  standin::server gh;
  std::string src = h.path("src"), dest = h.path("dest"), tmp = h.path("tmp");
  std::string oldTmp;
  std::vector<long> oldWaits = retryWaitsMs;
  void SetUp() override {
    retryWaitsMs = {10, 10, 10};
    auto port = gh.start();
    ASSERT_TRUE(port) << port.error().text;
    setenv("CORVANE_GITHUB_URL", gh.url().c_str(), 1);
    if (auto t = std::getenv("TMPDIR")) oldTmp = t;
    std::filesystem::create_directories(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);  // where the temporary archive goes
    writeText(src + "/README.md", "hello");
    writeText(src + "/src/main.c", "int main() { return 0; }");
    // big enough that a cut or a stall happens inside the body
    std::string noise;
    for (int i = 0; i < 200000; i++) noise += std::to_string(i * 2654435761u);
    writeText(src + "/data/noise.txt", noise);
    gh.repo("owner/name", src);
  }
  void TearDown() override {
    retryWaitsMs = oldWaits;
    unsetenv("CORVANE_GITHUB_URL");
    oldTmp.empty() ? unsetenv("TMPDIR") : setenv("TMPDIR", oldTmp.c_str(), 1);
    // no way out of fetch but a stop leaves an archive behind, and none ever goes to TMPDIR
    EXPECT_TRUE(listDir(tmp).empty());
    EXPECT_TRUE(listDir(h.path(".downloads")).empty());
  }
  static fetchOptions quick() {
    fetchOptions o;
    o.stallMs = 700;
    return o;
  }
  // The faults below apply to the body: a ready archive has its answer on the way at once,
  // where making one from the folder can take longer than a short stall limit on a busy machine.
  void serveReady() {
    ASSERT_TRUE(standin::makeArchive(src, "name-main", h.path("ready.zip")));
    gh.zip("owner/name", h.path("ready.zip"));
  }
};

TEST_F(fetchTest, followsTheRedirectAndUnpacks) {
  writeText(dest + "/built-before.txt", "kept");
  auto st = fetch("owner/name", "1.2", dest);
  ASSERT_TRUE(st) << st.error().text;
  EXPECT_EQ(readText(dest + "/README.md"), "hello");
  EXPECT_EQ(readText(dest + "/src/main.c"), "int main() { return 0; }");
  EXPECT_EQ(readText(dest + "/built-before.txt"), "kept");
  EXPECT_EQ(gh.requests(), (std::vector<std::string>{"/owner/name/archive/1.2.zip", "/codeload/owner/name/zip/1.2"}));
}

TEST_F(fetchTest, statusOtherThan200) {
  struct row {
    const char* repo;
    int status;  // 0: not served at all
    const char* want;
  } rows[] = {
      {"owner/missing", 0, "downloading owner/missing: 404 Not Found"},
      {"owner/name", 503, "downloading owner/name: 503 Service Unavailable"},
      {"owner/name", 403, "downloading owner/name: 403 Forbidden"},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.want);
    gh.clearFaults();
    if (r.status) gh.fail(std::string("/") + r.repo + "/archive/main.zip", {r.status, -1, -1});
    auto st = fetch(r.repo, "main", dest);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text, r.want);
    EXPECT_FALSE(isDir(dest));
  }
}

TEST_F(fetchTest, bodyCutShortIsADownloadError) {
  serveReady();
  gh.fail("/owner/name/archive/main.zip", {0, 4000, -1});
  fetchOptions o;
  o.waitsMs = {};  // the error of one try; the tries have their own tests
  auto st = fetch("owner/name", "main", dest, o);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().text.starts_with("downloading owner/name: ")) << st.error().text;
  ASSERT_TRUE(st.error().cause);  // the transfer's own error stays reachable
  EXPECT_EQ("downloading owner/name: " + st.error().cause->text, st.error().text);
  EXPECT_FALSE(isDir(dest));
}

TEST_F(fetchTest, stalledTransferEnds) {
  serveReady();
  gh.fail("/owner/name/archive/main.zip", {0, -1, 3000});
  auto o = quick();
  o.waitsMs = {};  // one try: the limit is what is tested here, the tries have their own tests
  auto st = fetch("owner/name", "main", dest, o);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "downloading owner/name: no data arrived for 0.7 seconds");
  EXPECT_FALSE(isDir(dest));
}

TEST_F(fetchTest, cancelStopsTheTransfer) {
  gh.fail("/owner/name/archive/main.zip", {0, -1, 3000});
  std::atomic<bool> stop{false}, done{false};
  fetchOptions o;  // the real 60-second stall limit: only the cancel can end this
  o.cancelled = [&] { return stop.load(); };
  std::thread later([&] {
    // inside the body, however long the archive takes to make on a busy machine
    while (gh.stalled() == 0 && !done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
  });
  auto st = fetch("owner/name", "main", dest, o);
  done = true;
  later.join();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "downloading owner/name: the transfer was stopped");
}

TEST_F(fetchTest, gitWorkingCopyIsLeftAloneWithoutARequest) {
  std::filesystem::create_directories(dest + "/.git");
  writeText(dest + "/mine.c", "local work");
  gh.stop();  // not even a server to answer
  ASSERT_TRUE(fetch("owner/name", "main", dest));
  EXPECT_TRUE(gh.requests().empty());
  EXPECT_EQ(snapshot(dest).size(), 2u);
}

TEST_F(fetchTest, gitFileIsNotAWorkingCopy) {
  writeText(dest + "/.git", "gitdir: elsewhere");
  ASSERT_TRUE(fetch("owner/name", "main", dest));
  EXPECT_EQ(readText(dest + "/README.md"), "hello");
  EXPECT_EQ(gh.requests().size(), 2u);
}

TEST_F(fetchTest, answerThatIsNoArchive) {
  writeText(h.path("page.zip"), "<html>sign in</html>");
  gh.zip("owner/page", h.path("page.zip"));
  auto st = fetch("owner/page", "main", dest);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().text.find("Not a zip archive"), std::string::npos) << st.error().text;
}

TEST_F(fetchTest, noServer) {
  gh.stop();
  auto st = fetch("owner/name", "main", dest);
  ASSERT_FALSE(st);
  EXPECT_FALSE(st.error().text.starts_with("downloading")) << st.error().text;  // the request's own error
}
}  // namespace

namespace {
// Windows' old path limit is checked once the archive is whole and before anything of it is
// unpacked; the sentence goes to the caller and the error holds its English and the path.
TEST_F(fetchTest, pathsPastWindowsLimitAreRefusedBeforeUnpacking) {
  std::string deep =
      "deep/" + std::string(120, 'd') + "/" + std::string(120, 'e') + "/" + std::string(40, 'f') + ".txt";
  writeText(src + "/" + deep, "far down");
  serveReady();
  struct row {
    bool windowsPaths;
  } rows[] = {{true}, {false}};
  for (auto& r : rows) {
    SCOPED_TRACE(r.windowsPaths);
    std::filesystem::remove_all(dest);
    fetchOptions o = quick();
    o.windowsPaths = r.windowsPaths;
    sentence told;
    o.tooLong = [&](const sentence& s) { told = s; };
    auto st = fetch("owner/name", "1.2", dest, o);
    if (!r.windowsPaths) {
      ASSERT_TRUE(st) << st.error().text;
      EXPECT_EQ(readText(dest + "/" + deep), "far down");
      continue;
    }
    ASSERT_FALSE(st);
    size_t n = windowsLength(joinPath(dest, deep));
    std::string english = "The build would make paths of " + std::to_string(n) +
                          " characters, and Windows takes at most 259 while its long paths are off. Choose a shorter "
                          "build folder, such as C:\\corvane.";
    EXPECT_EQ(told.english, english);
    EXPECT_EQ(st.error().text, english + " (" + joinPath(dest, deep) + ")");
    EXPECT_FALSE(isDir(dest));
  }
}
}  // namespace
