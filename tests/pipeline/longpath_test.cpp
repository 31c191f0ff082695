// Windows' old path limit before unpacking: the paths an archive would make, measured as
// Windows counts them, against 259 for a file and 247 for a folder.
#include <gtest/gtest.h>

#include "base/fs.h"
#include "pipeline/longpath.h"
#include "pipeline/unpackindex.h"
#include "support.h"
#include "zips.h"

namespace {

TEST(LongPaths, WindowsCountsUtf16Units) {
  EXPECT_EQ(windowsLength(""), 0u);
  EXPECT_EQ(windowsLength("C:\\corvane"), 10u);
  EXPECT_EQ(windowsLength("Zo\u00eb"), 3u);        // two bytes, one unit
  EXPECT_EQ(windowsLength("\u6c34"), 1u);          // three bytes, one unit
  EXPECT_EQ(windowsLength("\U0001F3AE.pak"), 6u);  // four bytes, a surrogate pair
}

TEST(LongPaths, TheLongestPathAgainstItsLimit) {
  tempHome h;
  std::string root = h.path("r");
  size_t base = windowsLength(root) + 1;  // the root and the separator after it
  auto pad = [](size_t n, const char* unit = "x") {
    std::string s;
    for (size_t i = 0; i < n; i++) s += unit;
    return s;
  };
  // A name that makes a path of `total` units: the folders of 100 and the rest as the file.
  auto file = [&](size_t total, const char* unit = "x") {
    std::string dirs = pad(100) + "/";
    size_t left = total - base - 101;
    return unixFile("top/" + dirs + pad(left, unit), "data");
  };
  auto folder = [&](size_t total) { return dosDir("top/" + pad(100) + "/" + pad(total - base - 101) + "/"); };
  struct row {
    const char* what;
    std::vector<zent> entries;
    size_t length, limit;  // 0: nothing past its limit
  } rows[] = {
      {"a file of 259", {file(259)}, 0, 0},
      {"a file of 260", {file(260)}, 260, kFileLimit},
      {"259 units in more bytes", {file(259, "\u00e9")}, 0, 0},
      {"a folder of 247", {folder(247)}, 0, 0},
      {"a folder of 248", {folder(248)}, 248, kFolderLimit},
      {"a short file in a folder of 248, made on the way",
       {unixFile("top/" + pad(100) + "/" + pad(248 - base - 101) + "/a", "")},
       248,
       kFolderLimit},
      {"the one furthest past its limit", {file(265), folder(254), file(261)}, 254, kFolderLimit},
      {"the top folder is dropped", {unixFile(pad(200) + "/x", "")}, 0, 0},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::string p = h.path("t.zip");
    writeZip(p, r.entries);
    auto idx = readIndex(p);
    ASSERT_TRUE(idx) << idx.error().text;
    auto got = pastLimit(*idx, root);
    if (r.length == 0) {
      EXPECT_FALSE(got) << got->path;
      continue;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(got->length, r.length);
    EXPECT_EQ(got->limit, r.limit);
    EXPECT_EQ(windowsLength(got->path), r.length);
    EXPECT_TRUE(got->path.starts_with(root)) << got->path;
  }
  EXPECT_EQ(tooLongSentence({"x", 260, 259}).english,
            "The build would make paths of 260 characters, and Windows takes at most 259 while its long paths are off. "
            "Choose a shorter build folder, such as C:\\corvane.");
}

}  // namespace
