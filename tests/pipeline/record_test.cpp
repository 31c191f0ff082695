// The unpack over its own record: what a second unpack writes, keeps and removes; a damaged
// record; the inflate paths' CRC-32 check; and the pool when threads will not start.
#include <sys/stat.h>

#include <functional>
#include <map>
#include <system_error>

#include "base/fs.h"
#include "pipeline/fetch.h"
#include "pipeline/record.h"
#include "pipeline/unpack.h"
#include "support.h"
#include "tree.h"
#include "zips.h"

namespace {
struct recordTest : ::testing::Test {
  tempHome h;
  mode_t oldMask = ::umask(022);
  ~recordTest() override { ::umask(oldMask); }
  std::string zip(const std::string& name, const std::vector<zent>& entries) {
    std::string p = h.path(name);
    writeZip(p, entries);
    return p;
  }
  static fetchOptions threads(unsigned n) { return onThreads(n); }
  // Enough files for the threads to take part.
  static std::vector<zent> filled(std::vector<zent> v) {
    v.insert(v.begin(), dosDir("top/"));
    for (int i = 0; i < 70; i++)
      v.push_back(dosFile("top/fill/" + std::to_string(i), std::string(size_t(i * 50), 'f')));
    return v;
  }
};

// Each row: a file in the first and the second archive (empty: absent), what happens to it
// in between, and what the second unpack must leave.
TEST_F(recordTest, secondUnpackWritesOnlyWhatDiffers) {
  enum fate { keptAsIs, rewritten, removed, leftAlone };
  struct row {
    const char *name, *v1, *v2;
    const char* byHand;  // written over the file between the unpacks (null: nothing)
    fate want;
    const char* after;  // the file's bytes after the second unpack (null: no file)
  } rows[] = {
      {"same.c", "int a;", "int a;", nullptr, keptAsIs, "int a;"},
      {"changed.c", "int b;", "int b = 2;", nullptr, rewritten, "int b = 2;"},
      {"samesize.c", "int c;", "int d;", nullptr, rewritten, "int d;"},
      {"gone.c", "int e;", nullptr, nullptr, removed, nullptr},
      {"edited.c", "int f;", "int f;", "int f = 6;", rewritten, "int f;"},
      {"editedgone.c", "int g;", nullptr, "the player's", leftAlone, "the player's"},
      {"new.c", nullptr, "int h;", nullptr, rewritten, "int h;"},
      {"build/out.o", nullptr, nullptr, "object code", leftAlone, "object code"},
      {"sub/deep/same.h", "#pragma once", "#pragma once", nullptr, keptAsIs, "#pragma once"},
  };
  std::vector<zent> v1, v2;
  for (const row& r : rows) {
    if (r.v1) v1.push_back(dosFile(std::string("top/") + r.name, r.v1));
    if (r.v2) v2.push_back(dosFile(std::string("top/") + r.name, r.v2, 0));
  }
  // The mode counts as much as the bytes: the same bytes made executable are written again.
  v1.push_back(unixFile("top/run.sh", "#!/bin/sh", 0100644));
  v2.push_back(unixFile("top/run.sh", "#!/bin/sh", 0100755));
  std::string z1 = zip("v1.zip", filled(v1)), z2 = zip("v2.zip", filled(v2));
  for (unsigned n : {1u, 8u}) {
    SCOPED_TRACE(n);
    std::string dest = h.path("out" + std::to_string(n));
    ASSERT_TRUE(unzip(z1, dest, threads(n)));
    std::map<std::string, std::optional<fileStamp>> before;
    for (const row& r : rows) {
      std::string p = joinPath(dest, r.name);
      if (r.byHand) {
        writeText(p, r.byHand);
        // A stamp that surely differs, however coarse the clock of the file system.
        std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) - std::chrono::hours(1));
      }
      before[r.name] = stampOf(p);
    }
    auto fill = stampOf(joinPath(dest, "fill/30"));
    ASSERT_TRUE(unzip(z2, dest, threads(n)));
    for (const row& r : rows) {
      SCOPED_TRACE(r.name);
      std::string p = joinPath(dest, r.name);
      auto now = stampOf(p);
      if (r.after) {
        EXPECT_EQ(readText(p), r.after);
      } else {
        EXPECT_FALSE(fileExists(p));
      }
      // A rewrite shows in the bytes (a coarse clock may give it the old time).
      if (r.want == keptAsIs || r.want == leftAlone) {
        EXPECT_EQ(now, before[r.name]);
      }
    }
    EXPECT_EQ(stampOf(joinPath(dest, "fill/30")), fill);
#if !defined(_WIN32)
    struct stat sb;
    ASSERT_EQ(::stat(joinPath(dest, "run.sh").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0755u);
#endif

    // A third unpack of the same archive writes nothing and changes no record.
    std::string recPath = joinPath(dest, unpackRecordName);
    auto recBefore = stampOf(recPath);
    tree t = snapshot(dest);
    std::map<std::string, std::optional<fileStamp>> all;
    for (auto& [p, node] : t) all[p] = stampOf(joinPath(dest, p));
    ASSERT_TRUE(unzip(z2, dest, threads(n)));
    for (auto& [p, s] : all) EXPECT_EQ(stampOf(joinPath(dest, p)), s) << p;
    EXPECT_EQ(stampOf(recPath), recBefore);

    // A damaged record is no record: every file of the archive is written, none removed.
    std::string text = readText(recPath);
    text[text.size() / 2] ^= 0x01;
    writeText(recPath, text);
    ASSERT_TRUE(unzip(z1, dest, threads(n)));
    EXPECT_EQ(readText(joinPath(dest, "new.c")), "int h;");  // v1 lacks it, but no record says it is ours
    EXPECT_TRUE(decodeRecord(readText(recPath)));
  }
}

TEST(unpackRecord, damagedTextsAreNoRecord) {
  unpackRecord r;
  r.revision = "5f3a9c1e7b2d4086a1c3e5f7092b4d6e8a0c2e41";
  r.sha256 = std::string(64, 'a');
  r.url = "https://example.invalid/a.zip";
  r.archiveSize = 1234;
  r.files["a/b.c"] = {0xdeadbeef, 0755, {12, 1700000000123456789}, false};
  r.files["name with spaces.txt"] = {1, 0644, {0, -5}, false};
  std::string good = encodeRecord(r);
  // The lines as earlier launchers wrote them, so their records stay readable.
  EXPECT_NE(good.find("\ndeadbeef 755 12 1700000000123456789 a/b.c\n"), std::string::npos) << good;
  EXPECT_NE(good.find("\n00000001 644 0 -5 name with spaces.txt\n"), std::string::npos) << good;
  auto back = decodeRecord(good);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->revision, r.revision);
  EXPECT_EQ(back->url, r.url);
  EXPECT_EQ(back->archiveSize, 1234);
  ASSERT_EQ(back->files.size(), 2u);
  EXPECT_EQ(back->files["a/b.c"].crc, 0xdeadbeefu);
  EXPECT_EQ(back->files["a/b.c"].mode, 0755u);
  EXPECT_EQ(back->files["a/b.c"].stamp, (fileStamp{12, 1700000000123456789}));
  EXPECT_EQ(back->files["name with spaces.txt"].stamp, (fileStamp{0, -5}));
  std::string flipped = good;
  flipped[good.find("b.c")] = 'x';
  for (const std::string& bad : {std::string(), good.substr(0, good.size() - 1), good.substr(0, good.size() / 2),
                                 flipped, "x" + good, good + "more\n", good.substr(good.find('\n') + 1)}) {
    EXPECT_FALSE(decodeRecord(bad)) << bad;
  }
}

// Every way an entry is inflated checks its CRC-32: held and inflated whole, held and
// inflated in pieces (too large inflated), streamed from the archive (too large even raw),
// on one thread and on several. The broken entry leaves no
// file, not even the one that stood there before; the entries before it are written, and one
// by one none after it (on threads, one already inflating beside it may land).
TEST_F(recordTest, flippedByteIsCaughtOnEveryInflatePath) {
  std::string big(3u << 20, 'x');  // past what is inflated whole
  for (size_t i = 0; i < big.size(); i += 4093) big[i] = char('a' + i % 26);
  std::string noise(3u << 20, '\0');  // deflated, still past what the threads hold
  uint32_t x = 12345;
  for (char& c : noise) x = x * 1103515245u + 12345u, c = char(x >> 24);
  struct row {
    const char* what;
    std::string data;
    bool deflate;
  } rows[] = {
      {"stored, held", std::string(5000, 's'), false},
      {"deflated, held", std::string(200000, 'd') + "tail", true},
      {"deflated, held, in pieces", big, true},
      {"stored, streamed", big, false},
      {"deflated, streamed", noise, true},
  };
  for (auto& r : rows) {
    for (unsigned n : {1u, 8u}) {
      SCOPED_TRACE(std::string(r.what) + " on " + std::to_string(n));
      zent bad = dosFile("top/zz/bad.bin", r.data);
      bad.deflate = r.deflate;
      bad.flipped = true;
      auto v = filled({});
      v.push_back(bad);
      v.push_back(dosFile("top/zz/after.txt", "never"));
      std::string dest = h.path(std::string("f/") + r.what + std::to_string(n));
      writeText(dest + "/zz/bad.bin", "what stood there");
      auto st = unzip(zip("f.zip", v), dest, threads(n));
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().text, joinPath(dest, "zz/bad.bin") + ": CRC error");
      EXPECT_FALSE(fileExists(dest + "/zz/bad.bin"));
      if (n == 1) {
        EXPECT_FALSE(fileExists(dest + "/zz/after.txt"));
      }
      EXPECT_EQ(readText(dest + "/fill/69"), std::string(69 * 50, 'f'));
      // The same entry whole lands byte for byte.
      bad.flipped = false;
      v[v.size() - 2] = bad;
      ASSERT_TRUE(unzip(zip("g.zip", v), dest, threads(n)));
      EXPECT_EQ(readText(dest + "/zz/bad.bin"), r.data);
    }
  }
}

// A thread that cannot start leaves fewer threads, down to none: the unpack is the same.
TEST_F(recordTest, threadsThatCannotStartLeaveFewer) {
  std::vector<zent> v;
  for (int i = 0; i < 40; i++) {
    zent e = dosFile("top/d" + std::to_string(i % 5) + "/f" + std::to_string(i),
                     std::string(size_t(i * 997), char('a' + i % 26)));
    e.deflate = i % 2 == 0;
    v.push_back(e);
  }
  std::string z = zip("t.zip", filled(v));
  ASSERT_TRUE(unzip(z, h.path("one"), threads(1)));
  tree want = snapshot(h.path("one"));
  auto saved = startUnpackThread;
  for (int allowed : {0, 1, 3}) {
    SCOPED_TRACE(allowed);
    int started = 0;
    startUnpackThread = [&](std::function<void()> fn) {
      if (started >= allowed) return Result<std::thread>(fail("starting a thread: Resource temporarily unavailable"));
      started++;
      return startThread(std::move(fn));
    };
    std::string dest = h.path("few" + std::to_string(allowed));
    auto st = unzip(z, dest, threads(8));
    startUnpackThread = saved;
    ASSERT_TRUE(st) << st.error().text;
    EXPECT_EQ(started, allowed);
    EXPECT_EQ(snapshot(dest), want);
  }
}
}  // namespace

namespace {
// A cancel part-way leaves a record of what was written and claims no revision: the next
// unpack writes only the rest, and a build at that revision is not taken for whole.
TEST_F(recordTest, cancelPartWayKeepsWhatWasWritten) {
  // Files large enough that the bytes in flight hold only some of them at once.
  std::vector<zent> v{dosDir("top/")};
  for (int i = 0; i < 70; i++)
    v.push_back(dosFile("top/fill/" + std::to_string(i), std::string(300000, char('a' + i % 26))));
  std::string z = zip("c.zip", v);
  for (unsigned n : {1u, 8u}) {
    SCOPED_TRACE(n);
    std::string dest = h.path("c" + std::to_string(n));
    fetchOptions o = threads(n);
    o.cancelled = [&] { return fileExists(dest + "/fill/20"); };
    auto st = unzipFrom(z, dest, o, {"v1", "", "", 0});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text, "the unpacking was stopped");
    auto rec = readRecord(dest);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->revision, "");
    EXPECT_FALSE(stillAt(*rec, dest, "v1"));
    ASSERT_GT(rec->files.size(), 0u);
    ASSERT_LT(rec->files.size(), 70u);
    std::map<std::string, std::optional<fileStamp>> written;
    for (auto& [rel, f] : rec->files) written[rel] = stampOf(recordedPath(dest, rel));

    ASSERT_TRUE(unzipFrom(z, dest, threads(n), {"v1", "", "", 0}));
    for (auto& [rel, s] : written) EXPECT_EQ(stampOf(recordedPath(dest, rel)), s) << rel;
    rec = readRecord(dest);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->files.size(), 70u);
    EXPECT_TRUE(stillAt(*rec, dest, "v1"));
  }
}
}  // namespace

namespace {
// The record's file lines changed by `edit`, then sealed again as a launcher seals it.
void rewriteRecord(const std::string& dest, const std::function<void(std::vector<std::string>&)>& edit) {
  std::string text = readText(dest + "/" + unpackRecordName), head;
  std::vector<std::string> files;
  size_t at = 0;
  for (int n = 0; at < text.size(); n++) {
    size_t nl = text.find('\n', at);
    std::string line = text.substr(at, nl - at);
    at = nl + 1;
    if (n < 3)
      head += line + "\n";
    else if (!line.starts_with("end "))
      files.push_back(line);
  }
  edit(files);
  for (auto& f : files) head += f + "\n";
  writeText(dest + "/" + unpackRecordName, head + format("end %zu %08x\n", files.size(), crc32of(head)));
}

// The same archive again over a folder still as it left it is not even opened: the archive is
// made unreadable after the first unpack, so any row that reads it fails. Anything that
// differs (a file changed or removed by hand, other bytes, no revision) reads it again.
TEST_F(recordTest, sameArchiveOverAnUntouchedFolderIsNotRead) {
  const unpackFrom first{"v1", std::string(64, 'a'), "https://example.invalid/v1.zip", 100};
  struct row {
    const char* what;
    std::function<void(const std::string& dest)> between;
    unpackFrom again;
    bool read;
  } rows[] = {
      {"nothing changed", [](const std::string&) {}, first, false},
      {"a file changed by hand", [](const std::string& d) { writeText(d + "/src/a.c", "mine"); }, first, true},
      {"a file removed by hand", [](const std::string& d) { std::filesystem::remove(d + "/src/a.c"); }, first, true},
      {"other bytes", [](const std::string&) {}, {"v1", std::string(64, 'b'), first.url, 100}, true},
      {"another size", [](const std::string&) {}, {"v1", first.sha256, first.url, 101}, true},
      {"another revision", [](const std::string&) {}, {"v2", first.sha256, first.url, 100}, true},
      {"no revision", [](const std::string&) {}, {"", first.sha256, first.url, 100}, true},
      {"no checksum", [](const std::string&) {}, {"v1", "", first.url, 100}, true},
      // A record written in another order is read as any record is; one naming a path twice is none.
      {"the record's lines in another order",
       [](const std::string& d) {
         rewriteRecord(d, [](std::vector<std::string>& f) { std::reverse(f.begin(), f.end()); });
       },
       first, false},
      {"a path recorded twice",
       [](const std::string& d) { rewriteRecord(d, [](std::vector<std::string>& f) { f.push_back(f.back()); }); },
       first, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::string z = zip("s.zip", filled({dosFile("top/src/a.c", "int a;")}));
    std::string dest = h.path("s");
    std::filesystem::remove_all(dest);
    ASSERT_TRUE(unzipFrom(z, dest, threads(4), first));
    r.between(dest);
    writeText(z, "no longer an archive");
    auto st = unzipFrom(z, dest, threads(4), r.again);
    EXPECT_EQ(!st, r.read) << (st ? "" : st.error().text);
  }
}
}  // namespace

namespace {
// A large record: a file changed anywhere in it is seen, by both questions, also when the
// threads that share the looks could not start and the caller looks at every file alone.
TEST_F(recordTest, everyFileOfALargeRecordIsLookedAt) {
  std::vector<zent> v{dosDir("top/")};
  for (int i = 0; i < 3000; i++) v.push_back(dosFile("top/d" + std::to_string(i % 7) + "/" + std::to_string(i), "x"));
  std::string z = zip("l.zip", v), dest = h.path("l");
  const unpackFrom from{"v1", std::string(64, 'a'), "u", 1};
  ASSERT_TRUE(unzipFrom(z, dest, threads(4), from));
  auto rec = readRecord(dest);
  ASSERT_TRUE(rec);
  ASSERT_EQ(rec->files.size(), 3000u);
  EXPECT_TRUE(stillAt(*rec, dest, "v1"));
  EXPECT_TRUE(untouchedSince(dest, from));
  for (const char* rel : {"d0/0", "d2/1500", "d3/2999", "d1/1"}) {
    SCOPED_TRACE(rel);
    writeText(dest + "/" + rel, "changed");
    EXPECT_FALSE(stillAt(*rec, dest, "v1"));
    EXPECT_FALSE(untouchedSince(dest, from));
    failingThreadStarts = 3;
    EXPECT_FALSE(stillAt(*rec, dest, "v1"));
    failingThreadStarts = 0;
    ASSERT_TRUE(unzipFrom(z, dest, threads(1), from));  // back as recorded, with its new time
    rec = readRecord(dest);
    ASSERT_TRUE(rec);
    EXPECT_TRUE(stillAt(*rec, dest, "v1"));
  }
}
}  // namespace
