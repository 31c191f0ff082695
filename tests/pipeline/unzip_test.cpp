// unzip against real traversal archives, a git-archive-made zip, and archives written byte by
// byte: what lands where, with which permission, what is refused, and that the parallel
// form gives exactly the one-by-one result.
#include <sys/stat.h>

#include "base/fs.h"
#include "base/text.h"
#include "base/thread.h"
#include "pipeline/fetch.h"
#include "pipeline/unpack.h"
#include "support.h"
#include "tree.h"
#include "zips.h"

namespace {
const std::string fixtures = std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/zip/";

struct unzipTest : ::testing::Test {
  tempHome h;
  std::string dest = h.path("out");
  mode_t oldMask = ::umask(022);
  ~unzipTest() override { ::umask(oldMask); }
  std::string zip(const std::vector<zent>& entries) {
    std::string p = h.path("t.zip");
    writeZip(p, entries);
    return p;
  }
  static fetchOptions threads(unsigned n) { return onThreads(n); }
};

TEST_F(unzipTest, gitArchiveLandsWithoutTopFolderModesAndLinks) {
  ASSERT_TRUE(unzip(fixtures + "gitarchive_demo-main.zip", dest));
  tree t = snapshot(dest);
  tree want = {
      {"README.md", {'f', 0644, "hello\n"}},
      {"build.sh", {'f', 0755, "#!/bin/sh\necho build\n"}},
      {"docs", {'d', 0755, ""}},
      {"name with spaces & caret^.txt", {'f', 0644, t["name with spaces & caret^.txt"].data}},
      {"src", {'d', 0755, ""}},
      {"src/main.c", {'f', 0644, t["src/main.c"].data}},
  };
  EXPECT_EQ(t, want);  // neither symbolic link (one points at /etc/passwd) exists
  EXPECT_EQ(t["src/main.c"].data.size(), 22u);
}

TEST_F(unzipTest, traversalArchives) {
  std::string slip;  // "../" forty times, as the archive stores it
  for (int i = 0; i < 40; i++) slip += "../";
  struct row {
    const char* file;
    std::string err;  // empty: success
    tree want;
  } rows[] = {
      {"relative2.zip", "tmp/../../moo: a path outside the folder", {}},
      {"snyk-zip-slip.zip", slip + "tmp/evil.txt: a path outside the folder", {}},
      // the first element is dropped whatever it is, so "//tmp/moo" lands inside
      {"absolute2.zip", "", {{"tmp", {'d', 0755, ""}}, {"tmp/moo", {'f', 0644, "moo\n"}}}},
      {"symlink.zip", "", {}},            // both entries lie at the top level
      {"snyk-zip-slip-win.zip", "", {}},  // backslashes only: no folder part at all
      {"dirsymlink.zip", "", {{"moo", {'f', 0644, "moo\n"}}}},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.file);
    std::string d = h.path(std::string("x/") + r.file);
    std::filesystem::create_directories(d);
    auto st = unzip(fixtures + r.file, d);
    if (r.err.empty()) {
      EXPECT_TRUE(st) << st.error().text;
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().text, r.err);
    }
    EXPECT_EQ(snapshot(d), r.want);
  }
  // nothing escaped into the folders above
  EXPECT_EQ(snapshot(h.path("x")).count("moo"), 0u);
  EXPECT_FALSE(fileExists(h.path("moo")));
}

TEST_F(unzipTest, entriesLandAsTheRulesSay) {
  writeText(dest + "/old.txt", "a much longer text than the new one");
  ::chmod((dest + "/old.txt").c_str(), 0600);
  writeText(dest + "/keep.txt", "not in the archive");
  auto st = unzip(zip({
                      dosDir("top/"),
                      dosFile("README", "top-level file"),
                      dosFile("top/src/a.c", "int a;"),
                      dosFile("top/old.txt", "new"),
                      unixFile("top/run.sh", "#!/bin/sh", 0100755),
                      unixFile("top/secret", "s", 0100600),
                      unixFile("top/owner-exec", "x", 0100700),
                      dosFile("top/ro.txt", "r", 0x01),
                      unixLink("top/link", "/etc/passwd"),
                      dosFile("top\\win\\name.txt", "backslashes only"),
                      {"top/empty/", "", 3, 040700u << 16},
                  }),
                  dest);
  ASSERT_TRUE(st) << st.error().text;
  tree want = {
      {"src", {'d', 0755, ""}},
      {"src/a.c", {'f', 0644, "int a;"}},
      {"old.txt", {'f', 0644, "new"}},  // truncated, rewritten, re-permissioned
      {"keep.txt", {'f', 0644, "not in the archive"}},
      {"run.sh", {'f', 0755, "#!/bin/sh"}},
      {"secret", {'f', 0644, "s"}},
      {"owner-exec", {'f', 0744, "x"}},
      {"ro.txt", {'f', 0644, "r"}},
      {"empty", {'d', 0755, ""}},
  };
  EXPECT_EQ(snapshot(dest), want);
}

#if !defined(_WIN32)
// What stands where the archive writes and is neither a file nor a folder gives way, one by
// one and in parallel: a FIFO is never opened (its open would wait for a reader), a link is
// never written through (the player's file it names stays as it was); a link to a folder is
// followed.
TEST_F(unzipTest, oddThingsInTheWayAreReplaced) {
  std::vector<zent> entries{dosFile("top/fifo.txt", "was a FIFO"),
                            dosFile("top/link.txt", "was a link"),
                            dosDir("top/fifodir/"),
                            dosFile("top/fifodir/in.txt", "in"),
                            dosFile("top/dangling/in.txt", "in"),
                            dosFile("top/linked/in.txt", "through")};
  for (int i = 0; i < 70; i++) entries.push_back(dosFile("top/fill/" + std::to_string(i), "f"));
  for (unsigned n : {1u, 8u}) {
    SCOPED_TRACE(n);
    std::string d = h.path("odd" + std::to_string(n)), mine = h.path("mine" + std::to_string(n));
    std::filesystem::create_directories(d);
    writeText(mine + "/file.txt", "the player's");
    ASSERT_EQ(mkfifo((d + "/fifo.txt").c_str(), 0644), 0);
    std::filesystem::create_symlink(mine + "/file.txt", d + "/link.txt");
    ASSERT_EQ(mkfifo((d + "/fifodir").c_str(), 0644), 0);
    std::filesystem::create_symlink(mine + "/nothing", d + "/dangling");
    std::filesystem::create_symlink(mine, d + "/linked");
    auto st = unzip(zip(entries), d, threads(n));
    ASSERT_TRUE(st) << st.error().text;
    tree t = snapshot(d);
    EXPECT_EQ(t["fifo.txt"], (node{'f', 0644, "was a FIFO"}));
    EXPECT_EQ(t["link.txt"], (node{'f', 0644, "was a link"}));
    EXPECT_EQ(t["fifodir"], (node{'d', 0755, ""}));
    EXPECT_EQ(t["fifodir/in.txt"], (node{'f', 0644, "in"}));
    EXPECT_EQ(t["dangling"], (node{'d', 0755, ""}));
    EXPECT_TRUE(std::filesystem::is_symlink(d + "/linked"));
    EXPECT_EQ(readText(mine + "/file.txt"), "the player's");
    EXPECT_EQ(readText(mine + "/in.txt"), "through");
  }
}
#endif

TEST_F(unzipTest, refusedEntryStopsWithItsStoredName) {
  for (const char* bad : {"top/sub/..", "top/../../x", "top/a/../../../x", "top/."}) {
    SCOPED_TRACE(bad);
    std::string d = h.path(std::string("r/") + std::to_string(std::hash<std::string>{}(bad)));
    auto st = unzip(zip({dosFile("top/before.txt", "1"), dosFile(bad, "x"), dosFile("top/after.txt", "2")}), d);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text, std::string(bad) + ": a path outside the folder");
    EXPECT_EQ(snapshot(d), (tree{{"before.txt", {'f', 0644, "1"}}}));
  }
}

TEST_F(unzipTest, checksumIsVerifiedAtTheEndOfEveryEntry) {
  zent bad = dosFile("top/b.bin", std::string(5000, 'b'));
  bad.badCrc = true;
  auto st = unzip(zip({dosFile("top/a.txt", "fine"), bad, dosFile("top/c.txt", "never")}), dest);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().text.find("CRC"), std::string::npos) << st.error().text;
  EXPECT_EQ(readText(dest + "/a.txt"), "fine");
  EXPECT_FALSE(fileExists(dest + "/b.bin"));  // its bytes failed the check: no file is left of it
  EXPECT_FALSE(fileExists(dest + "/c.txt"));
}

TEST_F(unzipTest, notAnArchive) {
  writeText(h.path("t.zip"), "<html>this is a login page, not a zip</html>");
  auto st = unzip(h.path("t.zip"), dest);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().text.find("t.zip"), std::string::npos) << st.error().text;
}

TEST_F(unzipTest, stopsWhenCancelled) {
  auto o = threads(1);
  o.cancelled = [] { return true; };
  auto st = unzip(zip({dosFile("top/a.txt", "a")}), dest, o);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "the unpacking was stopped");
  EXPECT_FALSE(fileExists(dest + "/a.txt"));
}

// Many threads must leave what one thread leaves, error included, on archives built to catch
// reordering: a refused entry late in the list, a name given twice, a file where a folder is
// needed later, a folder that cannot be made because a file is in the way on disk. An entry
// that breaks while it inflates (a bad checksum) gives the same error with every entry before
// it written; entries already inflating beside it may land too.
TEST_F(unzipTest, parallelMatchesOneByOne) {
  auto many = [](int n, int seed) {
    std::vector<zent> v{dosDir("top/")};
    for (int i = 0; i < n; i++) {
      std::string dir = "top/d" + std::to_string(i % 7) + "/e" + std::to_string(i % 3) + "/";
      if (i % 25 == 0) v.push_back(dosDir(dir));
      std::string data(size_t((i * 7919 + seed) % 20000), char('a' + i % 26));
      if (i % 5 == 0)
        v.push_back(unixFile(dir + "x" + std::to_string(i), data, 0100755));
      else
        v.push_back(dosFile(dir + "f" + std::to_string(i), data));
    }
    return v;
  };
  struct row {
    const char* what;
    std::vector<zent> entries;
    bool fails;
    std::function<void(const std::string&)> before;  // prepares the folder
    bool exact = true;
  };
  std::vector<row> rows;
  rows.push_back({"plain", many(300, 1), false, nullptr});
  {
    auto v = many(300, 2);
    v.insert(v.begin() + 200, dosFile("top/d1/../../../escape", "x"));
    rows.push_back({"refused at 200", v, true, nullptr});
  }
  {
    auto v = many(120, 3);
    v.push_back(dosFile("top/d0/e0/f0", "the second f0 wins"));
    v.push_back(dosFile("top/z", "z"));
    rows.push_back({"name twice", v, false, nullptr});
  }
  {
    auto v = many(120, 4);
    v.insert(v.begin() + 60, dosFile("top/clash", "a file"));
    v.push_back(dosFile("top/clash/inside", "needs clash as a folder"));
    v.push_back(dosFile("top/zz", "after the failure"));
    rows.push_back({"file then folder", v, true, nullptr});
  }
  {
    auto v = many(200, 5);
    rows.push_back({"file on disk where a folder goes", v, true,
                    [](const std::string& d) { writeText(d + "/d3", "in the way"); }});
  }
  {
    auto v = many(200, 6);
    size_t k = 150;
    while (v[k].name.ends_with("/") || v[k].data.empty()) k++;
    v[k].badCrc = true;
    rows.push_back({"bad checksum", v, true, nullptr, false});
  }
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::string one = h.path(std::string("one/") + r.what), par = h.path(std::string("par/") + r.what);
    std::filesystem::create_directories(one);
    std::filesystem::create_directories(par);
    if (r.before) r.before(one), r.before(par);
    std::string z = h.path("p.zip");
    writeZip(z, r.entries);
    auto a = unzip(z, one, threads(1));
    auto b = unzip(z, par, threads(8));
    ASSERT_EQ(bool(a), !r.fails);
    ASSERT_EQ(bool(b), !r.fails);
    if (r.fails) {
      EXPECT_EQ(replaceAll(b.error().text, par, "D"), replaceAll(a.error().text, one, "D"));
    }
    tree ta = snapshot(one), tb = snapshot(par);
    EXPECT_GT(ta.size(), 5u);
    if (r.exact) {
      EXPECT_EQ(ta, tb);
    } else {
      for (auto& [p, n] : ta) EXPECT_EQ(tb[p], n) << p;
    }
  }
  EXPECT_EQ(readText(h.path("one/name twice/d0/e0/f0")), "the second f0 wins");
  EXPECT_FALSE(fileExists(h.path("par/refused at 200/") + "d0/e0/x" + std::to_string(250)));
}

// Under a thread limit the unpack runs on the threads it could start: the same result.
TEST_F(unzipTest, threadsThatCannotStartLeaveTheSameResult) {
  std::vector<zent> v{dosDir("top/")};
  for (int i = 0; i < 100; i++) v.push_back(dosFile("top/f" + std::to_string(i), std::string(size_t(100 + i), 'x')));
  std::string z = zip(v);
  ASSERT_TRUE(unzip(z, h.path("one"), threads(1)));
  failingThreadStarts = 1;
  auto st = unzip(z, h.path("few"), threads(4));
  EXPECT_EQ(failingThreadStarts.load(), 0);
  failingThreadStarts = 0;
  ASSERT_TRUE(st) << st.error().text;
  EXPECT_EQ(snapshot(h.path("few")), snapshot(h.path("one")));
}

// Names a file system that ignores case takes for one: whatever the case of a letter, in or
// beyond ASCII; other names stay apart, and the separators stay as they are.
TEST(foldedPath, namesThatAFileSystemIgnoringCaseTakesForOne) {
  struct row {
    const char *a, *b;
    bool same;
  } rows[] = {
      {"/r/top/A.txt", "/r/top/a.txt", true},
      {"C:\\Games\\Zo\u00eb", "c:\\games\\ZO\u00cb", true},
      {"/r/\u00c4rger/X", "/r/\u00e4RGER/x", true},
      {"/r/\u0416\u0443\u043a", "/r/\u0436\u0423\u041a", true},  // Cyrillic
      {"/r/a.txt", "/r/b.txt", false},
      {"/r/a/b", "/r/a\\b", false},
      {"/r/e\u0301", "/r/\u00e9", false},  // normalisation is not folding
  };
  for (const row& r : rows) EXPECT_EQ(foldedPath(r.a) == foldedPath(r.b), r.same) << r.a << " / " << r.b;
  EXPECT_EQ(foldedPath("C:\\Games\\Title/Sub"), "c:\\games\\title/sub");
}

// Entries whose names differ only in case are one file where case is ignored (Windows, and
// so Wine): the parallel form must leave what one by one leaves, the later entry's bytes.
// The later one is the larger, so biggest-first would write it first and the earlier last.
// Where case counts, each keeps its own.
TEST_F(unzipTest, namesThatDifferInCaseKeepArchiveOrder) {
  std::vector<zent> v{dosDir("top/")};
  auto later = [](int i) { return std::string(60000 + i, 'L'); };
  for (int i = 0; i < 80; i++) {
    std::string n = std::to_string(i), d = std::to_string(i % 4);
    v.push_back(dosFile("top/d" + d + "/Name" + n + ".TXT", "earlier " + n));
    v.push_back(dosFile("top/D" + d + "/name" + n + ".txt", later(i)));
  }
  writeText(h.path("probe/Case"), "");
  bool ignoresCase = fileExists(h.path("probe/CASE"));
  std::string z = zip(v), one = h.path("one"), par = h.path("par");
  ASSERT_TRUE(unzip(z, one, threads(1)));
  ASSERT_TRUE(unzip(z, par, threads(8)));
  EXPECT_EQ(snapshot(one), snapshot(par));
  for (int i = 0; i < 80; i++) {
    std::string n = std::to_string(i), d = std::to_string(i % 4);
    EXPECT_EQ(readText(par + "/D" + d + "/name" + n + ".txt"), later(i)) << n;
    EXPECT_EQ(readText(par + "/d" + d + "/Name" + n + ".TXT"), ignoresCase ? later(i) : "earlier " + n) << n;
  }
}
}  // namespace

namespace {
// A name met twice is written in archive order even on threads: a large entry still
// inflating must not land after the small one that follows it under the same name.
TEST_F(unzipTest, nameMetTwiceEndsWithTheLaterEntry) {
  std::vector<zent> v{dosDir("top/")};
  for (int i = 0; i < 70; i++) v.push_back(dosFile("top/fill/" + std::to_string(i), "f"));
  for (int i = 0; i < 8; i++) {
    std::string name = "top/twice/" + std::to_string(i);
    zent big = dosFile(name, std::string(1500000, char('a' + i)));
    big.deflate = true;
    v.push_back(big);
    v.push_back(dosFile(name, "the later, small"));
  }
  ASSERT_TRUE(unzip(zip(v), dest, threads(8)));
  for (int i = 0; i < 8; i++) EXPECT_EQ(readText(dest + "/twice/" + std::to_string(i)), "the later, small") << i;
}
}  // namespace
