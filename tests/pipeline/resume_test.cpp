// Downloads over a bad network against the stand-in: a body cut short and resumed with Range
// and If-Range, a server that ignores Range, tries that all fail, a cancel during the wait,
// an archive kept for the next build, the record of the bytes, and a disk that is too small.
#include <sys/mount.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <thread>

#include "base/fs.h"
#include "base/leftovers.h"
#include "base/text.h"
#include "pipeline/fetch.h"
#include "pipeline/room.h"
#include "standin.h"
#include "sums.h"
#include "support.h"
#include "tree.h"

namespace {
using namespace std::chrono_literals;

struct resumeTest : ::testing::Test {
  tempHome h;
  standin::server gh;
  std::string src = h.path("src"), zipFile = h.path("ready.zip"), root = h.path("root"), dest = h.path("root/ready");
  const std::string path = "/owner/ready/archive/v1.zip";
  std::vector<std::string> retried;
  long long size = 0;

  void SetUp() override {
    ASSERT_TRUE(gh.start());
    setenv("CORVANE_GITHUB_URL", gh.url().c_str(), 1);
    writeText(src + "/README.md", "hello");
    std::string noise;
    for (int i = 0; i < 300000; i++) noise += std::to_string(i * 2654435761u);
    writeText(src + "/data/noise.txt", noise);
    ASSERT_TRUE(standin::makeArchive(src, "ready-v1", zipFile));
    size = (long long)std::filesystem::file_size(zipFile);
    gh.zip("owner/ready", zipFile);
  }
  void TearDown() override {
    gh.release();
    unsetenv("CORVANE_GITHUB_URL");
  }
  fetchOptions quick() {
    fetchOptions o;
    o.root = root;
    o.stallMs = 5000;
    o.waitsMs = {20, 20, 20};
    o.retrying = [this](const Error& e, int t, long wait) { retried.push_back(format("%d %ld ", t, wait) + e.text); };
    return o;
  }
  std::vector<standin::request> archiveAsks() {
    std::vector<standin::request> out;
    for (auto& r : gh.asked())
      if (r.path.starts_with("/codeload/")) out.push_back(r);
    return out;
  }
  std::string kept() { return keptArchive(root, "owner/ready"); }
  // After any end but a stop nothing is left beside the build root.
  bool nothingKept() { return listDir(joinPath(root, ".downloads")).empty(); }
};

TEST_F(resumeTest, cutBodyResumesWithRangeAndIfRange) {
  gh.fail(path, {.cutAt = 0.4, .times = 1});
  auto rec = fetch("owner/ready", "v1", dest, quick());
  ASSERT_TRUE(rec) << rec.error().text;
  auto asks = archiveAsks();
  ASSERT_EQ(asks.size(), 2u);
  EXPECT_EQ(asks[0].header("range"), "");
  EXPECT_EQ(asks[1].header("range"), format("bytes=%lld-", (long long)(double(size) * 0.4)));
  EXPECT_TRUE(asks[1].header("if-range").starts_with("\"")) << asks[1].header("if-range");  // the strong ETag
  ASSERT_EQ(retried.size(), 1u);
  EXPECT_TRUE(retried[0].starts_with("1 20 downloading owner/ready: ")) << retried[0];
  EXPECT_EQ(snapshot(dest), snapshot(src));
  EXPECT_EQ(rec->size, size);
  EXPECT_EQ(rec->sha256, sha256sum(zipFile));
  EXPECT_EQ(rec->url, gh.url() + "/codeload/owner/ready/zip/v1");
  EXPECT_TRUE(nothingKept());
}

// A retry downloads the whole archive again from a server that answers a Range with all of
// it, and, since a resume could glue two files together without one, asks for no range
// without a strong validator even from a server that would answer it.
TEST_F(resumeTest, retriesThatStartTheFileOver) {
  struct row {
    const char* what;
    bool ignoresRanges, weakTags;
    bool rangeAsked;
  } rows[] = {
      {"a server that ignores Range", true, false, true},
      {"a weak validator", false, true, false},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    standin::server gh;
    ASSERT_TRUE(gh.start());
    setenv("CORVANE_GITHUB_URL", gh.url().c_str(), 1);
    gh.zip("owner/ready", zipFile);
    gh.ignoreRanges(r.ignoresRanges);
    gh.weakTags(r.weakTags);
    gh.fail(path, {.cutAt = 0.4, .times = 1});
    auto rec = fetch("owner/ready", "v1", dest, quick());
    ASSERT_TRUE(rec) << rec.error().text;
    std::vector<standin::request> asks;
    for (auto& q : gh.asked())
      if (q.path.starts_with("/codeload/")) asks.push_back(q);
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(asks[1].header("range") != "", r.rangeAsked);
    EXPECT_EQ(asks[1].header("if-range") != "", r.rangeAsked);
    EXPECT_EQ(snapshot(dest), snapshot(src));
    EXPECT_EQ(rec->size, size);
    EXPECT_EQ(rec->sha256, sha256sum(zipFile));
    EXPECT_TRUE(nothingKept());
  }
  setenv("CORVANE_GITHUB_URL", gh.url().c_str(), 1);
}

TEST_F(resumeTest, failuresInARow) {
  struct row {
    const char* what;
    standin::fault f;
    size_t tries;
    std::string error;  // its start
  } rows[] = {
      {"cut every time", {.cutAt = 0.4}, 4, "downloading owner/ready: "},
      {"a server error every time", {.status = 503}, 4, "downloading owner/ready: 503 Service Unavailable"},
      {"a refusal is not tried again", {.status = 404}, 1, "downloading owner/ready: 404 Not Found"},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    retried.clear();
    gh.clearFaults();
    gh.fail(path, r.f);
    size_t before = gh.requests().size();
    auto rec = fetch("owner/ready", "v1", dest, quick());
    ASSERT_FALSE(rec);
    EXPECT_TRUE(rec.error().text.starts_with(r.error)) << rec.error().text;
    EXPECT_EQ(retried.size(), r.tries - 1);
    auto all = gh.requests();
    size_t asked = size_t(std::count(all.begin() + long(before), all.end(), path));
    EXPECT_EQ(asked, r.tries);
    EXPECT_TRUE(nothingKept());
    EXPECT_FALSE(isDir(dest));
  }
}

TEST_F(resumeTest, cancelDuringTheWaitEndsAtOnce) {
  gh.fail(path, {.status = 503});
  std::atomic<bool> stop{false}, waiting{false};
  fetchOptions o = quick();
  o.waitsMs = {20000};
  o.retrying = [&](const Error&, int, long) { waiting = true; };
  o.cancelled = [&] { return stop.load(); };
  std::thread canceller([&] {
    while (!waiting) std::this_thread::sleep_for(1ms);
    stop = true;
  });
  auto began = std::chrono::steady_clock::now();
  auto rec = fetch("owner/ready", "v1", dest, o);
  auto took = std::chrono::steady_clock::now() - began;
  canceller.join();
  ASSERT_FALSE(rec);
  EXPECT_EQ(rec.error().text, "downloading owner/ready: the transfer was stopped");
  EXPECT_LT(took, 10s);  // far from the 20-second wait
  EXPECT_EQ(archiveAsks().size(), 0u);
}

TEST_F(resumeTest, stoppedDownloadIsKeptAndResumedByTheNextBuild) {
  long long at = size / 2;
  gh.fail(path, {.stall = at});
  fetchOptions o = quick();
  // The build is stopped once the transfer has stalled with half of the archive on disk.
  o.cancelled = [&] { return fileExists(kept()) && (long long)std::filesystem::file_size(kept()) >= at; };
  ASSERT_FALSE(fetch("owner/ready", "v1", dest, o));
  EXPECT_EQ((long long)std::filesystem::file_size(kept()), at);
  EXPECT_TRUE(fileExists(kept() + ".url"));

  gh.clearFaults();
  gh.release();
  std::vector<std::pair<int64_t, int64_t>> seen;
  o = quick();
  o.progress = [&](int64_t got, int64_t total) { seen.emplace_back(got, total); };
  auto rec = fetch("owner/ready", "v1", dest, o);
  ASSERT_TRUE(rec) << rec.error().text;
  auto asks = archiveAsks();
  ASSERT_EQ(asks.size(), 2u);
  EXPECT_EQ(asks[1].header("range"), format("bytes=%lld-", at));
  EXPECT_EQ(snapshot(dest), snapshot(src));
  EXPECT_EQ(rec->sha256, sha256sum(zipFile));  // the bytes of both runs hashed
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), (std::pair<int64_t, int64_t>{at, size}));
  EXPECT_EQ(seen.back(), (std::pair<int64_t, int64_t>{size, size}));
  EXPECT_TRUE(nothingKept());
}

// The window's close ends the run at once, so it removes an archive being unpacked in the
// task's place. The close comes here from the unpack's own poll, once the archive is whole.
TEST_F(resumeTest, closeDuringTheUnpackRemovesTheArchive) {
  fetchOptions o = quick();
  std::atomic<bool> closed{false}, goneAtClose{false};
  o.cancelled = [&] {
    if (closed) return true;
    std::error_code ec;
    bool whole = (long long)std::filesystem::file_size(kept(), ec) == size && !ec;
    if (!whole || !isDir(dest) || closed.exchange(true)) return closed.load();
    removeLeftovers(1000);
    goneAtClose = !fileExists(kept());
    return true;
  };
  auto rec = fetch("owner/ready", "v1", dest, o);
  ASSERT_FALSE(rec);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(goneAtClose);
  EXPECT_TRUE(nothingKept());
}

// A server that ignores If-Range answers the rest of a file that changed between two tries:
// that part is refused and the new file is downloaded whole; nothing mixed is unpacked.
TEST_F(resumeTest, aPartOfAFileThatChangedStartsOver) {
  gh.ignoreIfRange(true);
  std::string other = h.path("other"), otherZip = h.path("other.zip");
  writeText(other + "/README.md", "changed");
  std::string noise;
  for (int i = 0; i < 300000; i++) noise += std::to_string(i * 40503u);
  writeText(other + "/data/noise.txt", noise);
  ASSERT_TRUE(standin::makeArchive(other, "ready-v1", otherZip));
  gh.fail(path, {.cutAt = 0.4, .times = 1});
  fetchOptions o = quick();
  o.retrying = [&](const Error&, int, long) { gh.zip("owner/ready", otherZip); };  // changed meanwhile
  auto rec = fetch("owner/ready", "v1", dest, o);
  ASSERT_TRUE(rec) << rec.error().text;
  auto asks = archiveAsks();
  ASSERT_EQ(asks.size(), 3u);
  EXPECT_NE(asks[1].header("range"), "");  // refused: another file's part
  EXPECT_EQ(asks[2].header("range"), "");  // the new file, whole
  EXPECT_EQ(rec->sha256, sha256sum(otherZip));
  EXPECT_EQ(snapshot(dest), snapshot(other));
  EXPECT_TRUE(nothingKept());
}

// An error answer whose body never ends is read no further than its first 64 KB: the
// refusal ends the download at once, the server's trouble is tried again as usual.
TEST_F(resumeTest, anEndlessErrorBodyIsCutShort) {
  struct row {
    int status;
    size_t tries;
  } rows[] = {{404, 1}, {503, 4}};
  for (auto& r : rows) {
    SCOPED_TRACE(r.status);
    retried.clear();
    gh.clearFaults();
    gh.fail(path, {.status = r.status, .endless = true});
    auto began = std::chrono::steady_clock::now();
    auto rec = fetch("owner/ready", "v1", dest, quick());
    EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
    ASSERT_FALSE(rec);
    EXPECT_TRUE(rec.error().text.starts_with(format("downloading owner/ready: %d ", r.status))) << rec.error().text;
    EXPECT_EQ(retried.size(), r.tries - 1);
    EXPECT_TRUE(nothingKept());
  }
}

// A length too large to read, or larger than any disk, is refused before a byte is written.
TEST_F(resumeTest, aLengthPastAnyDiskIsTheRoomSentence) {
  for (unsigned long long announced : {1000000000000000000ull, 9999999999999999999ull}) {
    SCOPED_TRACE(announced);
    retried.clear();
    gh.fail(path, {.announce = announced});
    auto rec = fetch("owner/ready", "v1", dest, quick());
    ASSERT_FALSE(rec);
    EXPECT_EQ(rec.error().text, "Not enough room in " + root + ": the source claims a size larger than any disk.");
    EXPECT_TRUE(retried.empty());
    EXPECT_TRUE(nothingKept());
  }
}

TEST(downloadText, wholeSizeKnownOrNot) {
  constexpr int64_t mb = 1024 * 1024;
  struct row {
    int64_t got, total;
    const char* want;
  } rows[] = {
      {34 * mb, 94 * mb, "Downloading owner/repo: 34 of 94 MB"},
      {34 * mb + mb - 1, 94 * mb + 1, "Downloading owner/repo: 34 of 94 MB"},
      {0, 300, "Downloading owner/repo: 0 of 0 kB"},
      {200 * 1024, 700 * 1024 + 1023, "Downloading owner/repo: 200 of 700 kB"},
      {mb - 1, mb, "Downloading owner/repo: 0 of 1 MB"},
      {34 * mb, -1, "Downloading owner/repo: 34 MB"},
      {5000, -1, "Downloading owner/repo: 4 kB"},
  };
  for (auto& r : rows) EXPECT_EQ(downloadText("owner/repo", r.got, r.total), r.want);
}

// Bytes that no archive can pack (xorshift).
std::string noise(size_t n) {
  std::string s;
  for (uint64_t x = 88172645463325252ull; s.size() < n;) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    s.append(reinterpret_cast<const char*>(&x), 8);
  }
  return s;
}

// A build root on a file system of 8 MB, for which root is needed to mount.
struct smallDisk : resumeTest {
  bool mounted = false;
  void SetUp() override {
    resumeTest::SetUp();
    std::filesystem::create_directories(root);
    if (::mount("tmpfs", root.c_str(), "tmpfs", 0, "size=8m") != 0)
      GTEST_SKIP() << "mounting a small tmpfs is not permitted here (" << std::strerror(errno)
                   << "); run as root to test the room check";
    mounted = true;
  }
  void TearDown() override {
    if (mounted) ::umount2(root.c_str(), MNT_DETACH);
    resumeTest::TearDown();
  }
  // owner/zeros: a folder of `zeros` zero bytes, made into an archive as it is served;
  // owner/noisy: a ready archive of `noisy` bytes of noise, served with its length.
  void serve(size_t zeros, size_t noisy) {
    writeText(h.path("zeros/zeros.bin"), std::string(zeros, '\0'));
    gh.repo("owner/zeros", h.path("zeros"));
    writeText(h.path("noise/noise.bin"), noise(noisy));
    ASSERT_TRUE(standin::makeArchive(h.path("noise"), "noisy-v1", h.path("noisy.zip")));
    gh.zip("owner/noisy", h.path("noisy.zip"));
  }
};

TEST_F(smallDisk, roomSentenceAndNothingWritten) {
  // 20 MB of zeros pack into a small archive; 9 MB of noise do not pack at all.
  serve(20u << 20, 9u << 20);

  struct row {
    const char* repo;
    const char* needs;
  } rows[] = {
      {"owner/zeros", "20 MB"},  // checked before unpacking
      {"owner/noisy", "10 MB"},  // checked before downloading, from Content-Length
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.repo);
    std::string into = joinPath(root, repoName(r.repo));
    auto rec = fetch(r.repo, "v1", into, quick());
    ASSERT_FALSE(rec);
    std::string text = rec.error().text;
    EXPECT_TRUE(text.starts_with("Not enough room in " + root + ": the source needs " + r.needs + ", ")) << text;
    EXPECT_TRUE(text.ends_with(" MB are free.")) << text;
    EXPECT_FALSE(isDir(into));
    EXPECT_TRUE(nothingKept());
  }
  EXPECT_TRUE(retried.empty());  // no room is not a network failure
}

// The build's own room beside a source that fits alone: asked for before the download, from
// the archive's length, and again before the unpacking, for what the archive unpacks to.
TEST_F(smallDisk, theBuildsRoomCountsInBothChecks) {
  serve(4u << 20, 3u << 20);  // a tiny archive of 4 MB unpacked, and one of 3 MB
  struct row {
    const char* repo;
    int64_t keepMb;
    bool fits, downloaded;
  } rows[] = {
      {"owner/zeros", 2, true, true},
      {"owner/zeros", 5, false, true},  // refused before unpacking
      {"owner/noisy", 1, true, true},
      {"owner/noisy", 6, false, false},  // refused before downloading
  };
  for (auto& r : rows) {
    SCOPED_TRACE(std::string(r.repo) + " keeping " + std::to_string(r.keepMb) + " MB");
    std::string into = joinPath(root, repoName(r.repo));
    fetchOptions o = quick();
    o.keep = r.keepMb << 20;
    sentence said;
    o.noRoom = [&](const sentence& s) { said = s; };
    bool arrived = false;  // any byte of the archive
    o.progress = [&](int64_t got, int64_t) { arrived = arrived || got > 0; };
    auto rec = fetch(r.repo, "v1", into, o);
    EXPECT_EQ(arrived, r.downloaded);
    if (r.fits) {
      EXPECT_TRUE(rec) << rec.error().text;
      std::filesystem::remove_all(into);  // the next row starts on an empty disk
      continue;
    }
    ASSERT_FALSE(rec);
    EXPECT_TRUE(rec.error().text.starts_with("Not enough room in " + root + ": the source and the build need "))
        << rec.error().text;
    EXPECT_EQ(said.english, rec.error().text);
    EXPECT_FALSE(isDir(into));
    EXPECT_TRUE(nothingKept());
  }
}

// An answer with no length stops before the disk's reserve is reached (here 5 % of 8 MB),
// and its bytes go.
TEST_F(smallDisk, anAnswerWithNoLengthStopsAtTheReserve) {
  gh.fail(path, {.endless = true});
  std::vector<std::string> said;
  fetchOptions o = quick();
  o.noRoom = [&](const sentence& s) { said.push_back(s.english); };
  int64_t lowest = INT64_MAX;
  o.progress = [&](int64_t, int64_t) { lowest = std::min(lowest, freeSpace(root)); };
  auto rec = fetch("owner/ready", "v1", dest, o);
  ASSERT_FALSE(rec);
  std::string text = rec.error().text;
  EXPECT_TRUE(text.starts_with("Not enough room in " + root + ": the source needs more than 7 MB, ")) << text;
  EXPECT_EQ(said, std::vector<std::string>{text});
  EXPECT_GE(lowest, 8 * 1024 * 1024 / 20) << "the download ate into the reserve";
  EXPECT_GT(freeSpace(root), 7 * 1024 * 1024);  // nothing of it left
  EXPECT_TRUE(nothingKept());
  EXPECT_TRUE(retried.empty());
}

// A second build over the first replaces its files: it needs no room for them again.
TEST_F(smallDisk, aRebuildNeedsRoomOnlyForWhatGrows) {
  writeText(h.path("big/zeros.bin"), std::string(5 * 1024 * 1024, '\0'));  // a small archive, 5 MB unpacked
  gh.repo("owner/big", h.path("big"));
  std::string into = joinPath(root, "big");
  for (int build = 1; build <= 3; build++) {
    SCOPED_TRACE(build);
    auto rec = fetch("owner/big", "v1", into, quick());
    ASSERT_TRUE(rec) << rec.error().text;
    EXPECT_EQ(std::filesystem::file_size(into + "/zeros.bin"), 5u * 1024 * 1024);
  }
}
}  // namespace
