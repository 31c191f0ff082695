// The known-copy check on real files: which copy a folder holds, the file that keeps it from
// being one, the cache of digests by path, size and time, and the "paths" rules.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>

#include "base/sha256.h"
#include "locate/known.h"
#include "locate/pathrules.h"
#include "support.h"

namespace {

std::string sum(const std::string& s) {
  sha256 h;
  h.update(s);
  return h.hex();
}

// Two copies the project knows; USA's data.pak is "usa", EU's "eu", both with the same map.
std::vector<knownCopy> copies() {
  return {{"USA 1.0", {{"data.pak", sum("usa")}, {"maps/sea.bin", sum("sea")}}},
          {"EU 1.1", {{"data.pak", sum("eu")}, {"maps/sea.bin", sum("sea")}}}};
}

struct knownCheck : ::testing::Test {
  tempHome h;
  std::string dir = h.path("game");
  hashCache cache;
  copyVerdict check() { return checkCopy(copies(), dir, cache); }
};

TEST_F(knownCheck, WhichCopyAndWhatKeepsItFromBeingOne) {
  struct row {
    const char* what;
    const char* data;  // nullptr: no data.pak
    const char* sea;
    copyVerdict::kind is;
    const char* said;
  } rows[] = {
      {"the USA copy", "usa", "sea", copyVerdict::known, "USA 1.0"},
      {"the EU copy", "eu", "sea", copyVerdict::known, "EU 1.1"},
      {"another data.pak", "jp", "sea", copyVerdict::differs,
       "This copy is not one the project knows (it knows USA 1.0 and EU 1.1): data.pak differs."},
      {"USA with another map", "usa", "lake", copyVerdict::differs,
       "This copy is not one the project knows (it knows USA 1.0 and EU 1.1): maps/sea.bin differs."},
      {"no map", "eu", nullptr, copyVerdict::missing,
       "This copy is not one the project knows (it knows USA 1.0 and EU 1.1): maps/sea.bin is missing."},
      {"no data.pak", nullptr, "sea", copyVerdict::missing,
       "This copy is not one the project knows (it knows USA 1.0 and EU 1.1): data.pak is missing."},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/maps");
    if (r.data) writeText(dir + "/data.pak", r.data);
    if (r.sea) writeText(dir + "/maps/sea.bin", r.sea);
    copyVerdict v = check();
    EXPECT_EQ(v.is, r.is);
    EXPECT_EQ(copyLine(copies(), v), r.said);
  }
}

TEST_F(knownCheck, SomethingThatIsNotAFileCountsAsMissingAndIsNeverOpened) {
  std::filesystem::create_directories(dir + "/maps/sea.bin");  // a folder in the file's place
  ASSERT_EQ(mkfifo((dir + "/data.pak").c_str(), 0644), 0);     // a FIFO: an open would wait for a writer
  copyVerdict v = check();
  EXPECT_EQ(v.is, copyVerdict::missing);
  EXPECT_EQ(v.file, "data.pak");
  EXPECT_EQ(cache.hashed(), 0);
}

TEST_F(knownCheck, TheCacheIsKeptByPathSizeAndTime) {
  writeText(dir + "/data.pak", "usa");
  writeText(dir + "/maps/sea.bin", "sea");
  EXPECT_EQ(check().name, "USA 1.0");
  EXPECT_EQ(cache.hashed(), 2);
  auto p = nativePath(dir + "/data.pak");
  auto t = std::filesystem::last_write_time(p);

  // Same size, same time, other bytes: the kept digest answers, nothing is read again.
  writeText(dir + "/data.pak", "jpn");
  std::filesystem::last_write_time(p, t);
  EXPECT_EQ(check().name, "USA 1.0");
  EXPECT_EQ(cache.hashed(), 2);

  // A changed time: read again, and now it differs.
  std::filesystem::last_write_time(p, t + std::chrono::seconds(5));
  copyVerdict v = check();
  EXPECT_EQ(v.is, copyVerdict::differs);
  EXPECT_EQ(v.file, "data.pak");
  EXPECT_EQ(cache.hashed(), 3);

  // A changed size at the same time: read again too.
  writeText(dir + "/data.pak", "eu");
  std::filesystem::last_write_time(p, t + std::chrono::seconds(5));
  EXPECT_EQ(check().name, "EU 1.1");
  EXPECT_EQ(cache.hashed(), 4);
}

// Kept in a file, the digests outlast the run: the next run's cache reads nothing already
// read, until a file's time changes; a damaged file is no cache, and is replaced whole.
TEST_F(knownCheck, TheDigestsAreKeptForTheNextRun) {
  std::string kept = h.path("config/corvane-launcher/digests.json");
  writeText(dir + "/data.pak", "usa");
  writeText(dir + "/maps/sea.bin", "sea");
  {
    hashCache first(kept);
    EXPECT_EQ(checkCopy(copies(), dir, first).name, "USA 1.0");
    first.save();
  }
  hashCache next(kept);
  EXPECT_EQ(checkCopy(copies(), dir, next).name, "USA 1.0");
  EXPECT_EQ(next.hashed(), 0);
  writeText(dir + "/data.pak", "eu!");
  std::filesystem::last_write_time(nativePath(dir + "/data.pak"),
                                   std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  EXPECT_EQ(checkCopy(copies(), dir, next).is, copyVerdict::differs);
  EXPECT_EQ(next.hashed(), 1);

  writeText(kept, "{\"digests\": [{\"path\": 3}, \"x\"");  // cut short
  hashCache damaged(kept);
  EXPECT_EQ(checkCopy(copies(), dir, damaged).is, copyVerdict::differs);
  EXPECT_EQ(damaged.hashed(), 2);
  damaged.save();
  hashCache after(kept);
  checkCopy(copies(), dir, after);
  EXPECT_EQ(after.hashed(), 0);
}

TEST_F(knownCheck, ProgressCountsTheBytesToReadAndACancelStops) {
  writeText(dir + "/data.pak", std::string(3 << 20, 'u'));
  writeText(dir + "/maps/sea.bin", "sea");
  std::vector<std::pair<int64_t, int64_t>> told;
  copyWatch w;
  w.progress = [&](int64_t done, int64_t total) { told.emplace_back(done, total); };
  EXPECT_EQ(checkCopy(copies(), dir, cache, w).is, copyVerdict::differs);
  ASSERT_GE(told.size(), 3u);
  EXPECT_EQ(told.front(), std::make_pair(int64_t(0), int64_t((3 << 20) + 3)));
  EXPECT_EQ(told.back(), std::make_pair(int64_t((3 << 20) + 3), int64_t((3 << 20) + 3)));

  // Stopped: no verdict, and nothing half-read is kept.
  hashCache fresh;
  std::atomic<int> reads{0};
  copyWatch stop;
  stop.cancelled = [&] { return ++reads > 1; };
  EXPECT_EQ(checkCopy(copies(), dir, fresh, stop).is, copyVerdict::stopped);
  EXPECT_EQ(fresh.hashed(), 0);
}

TEST(PathRules, ABuildFolderTheSetupCannotTake) {
  const std::string spaces = "The setup cannot build in a folder whose path has spaces. Choose another build folder.";
  const std::string ascii =
      "The setup cannot build in a folder whose path has letters other than A to Z. Choose another build folder.";
  using R = std::vector<pathRule>;
  struct row {
    R rules;
    const char* folder;
    std::string want;
  } rows[] = {
      {{}, "/home/jo/My Games/é", ""},
      {{pathRule::noSpaces}, "/home/jo/corvane/proj", ""},
      {{pathRule::noSpaces}, "/home/jo/My Games/proj", spaces},
      {{pathRule::noSpaces}, "C:\\Users\\Zoë\\corvane\\proj", ""},
      {{pathRule::ascii}, "C:\\Users\\Zoë\\corvane\\proj", ascii},
      {{pathRule::ascii}, "/home/jo/My Games/proj", ""},
      {{pathRule::ascii}, "/home/jo/tab\there", ascii},
      {{pathRule::ascii}, "/home/jo/~corvane_1-2.3/(x)", ""},
      {{pathRule::ascii, pathRule::noSpaces}, "/home/jo/My Zoë", ascii},  // the first rule broken
      {{pathRule::noSpaces, pathRule::ascii}, "/home/jo/My Zoë", spaces},
  };
  for (auto& r : rows) EXPECT_EQ(folderRefusal(r.rules, r.folder), r.want) << r.folder;
}

}  // namespace
