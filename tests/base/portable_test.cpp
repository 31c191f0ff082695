// Portable mode's pieces: saved paths relative to the portable folder and back, on both
// systems' rules; which folders count as portable; the probe for a folder that takes no file.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/fs.h"
#include "base/os.h"
#include "base/portable.h"

namespace {
namespace fs = std::filesystem;

// A folder of its own, with the home and configuration folders pointed inside it.
struct scratch {
  std::string dir;
  const char* names[2] = {windows ? "USERPROFILE" : "HOME", windows ? "APPDATA" : "XDG_CONFIG_HOME"};
  std::string was[2];
  scratch() {
    char tmpl[] = "/tmp/corvane-portable-XXXXXX";
    dir = mkdtemp(tmpl);
    for (int i = 0; i < 2; i++) {
      was[i] = envVar(names[i]);
      setenv(names[i], path(i == 0 ? "home" : "config").c_str(), 1);
    }
  }
  ~scratch() {
    for (int i = 0; i < 2; i++) was[i].empty() ? unsetenv(names[i]) : setenv(names[i], was[i].c_str(), 1);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string path(const std::string& rel) const { return joinPath(dir, rel); }
};

struct row {
  const char *base, *path, *stored;
};

// Saving makes `stored`; loading it against a moved base finds the same place there.
void roundTrips(const row* rows, size_t n, const char* movedBase, const char* sep, osStyle style) {
  for (size_t i = 0; i < n; i++) {
    const row& r = rows[i];
    SCOPED_TRACE(std::string(r.base) + " | " + r.path);
    EXPECT_EQ(storedPath(r.base, r.path, style), r.stored);
    std::string back = loadedPath(movedBase, r.stored, style);
    if (std::string(r.stored) == r.path)
      EXPECT_EQ(back, r.path);  // outside: kept as it was
    else if (std::string(r.stored) == ".")
      EXPECT_EQ(back, movedBase);
    else
      EXPECT_EQ(back, std::string(movedBase) + sep + r.stored);
  }
}
}  // namespace

TEST(Portable, SavedPathsOnLinux) {
  const osStyle posix = osStyle::posix;
  const row rows[] = {
      {"/media/stick/corvane", "/media/stick/corvane/corvane", "corvane"},
      {"/media/stick/corvane", "/media/stick/corvane/", "."},
      {"/media/stick/corvane/", "/media/stick/corvane/games/x", "games/x"},
      {"/media/stick/corvane", "/media/stick/corvane2/x", "/media/stick/corvane2/x"},  // a prefix, not inside
      {"/media/stick/corvane", "/home/p/corvane", "/home/p/corvane"},
      {"/media/stick/corvane", "/media/stick/Corvane/x", "/media/stick/Corvane/x"},  // names differ in case
      {"/media/stick/corvane", "", ""},
  };
  roundTrips(rows, std::size(rows), "/run/media/p/other", "/", posix);
  // Not portable: nothing changes either way, and what was saved absolute stays so.
  EXPECT_EQ(storedPath("", "/home/p/corvane", posix), "/home/p/corvane");
  EXPECT_EQ(loadedPath("", "corvane", posix), "corvane");
  EXPECT_EQ(loadedPath("/m/s", "/home/p/corvane", posix), "/home/p/corvane");
}

TEST(Portable, SavedPathsOnWindows) {
  const osStyle win = osStyle::windows;
  const row rows[] = {
      {"E:\\Corvane", "E:\\Corvane\\corvane", "corvane"},
      {"E:\\Corvane", "e:/corvane/Games/x", "Games\\x"},  // same folder, other case and separators
      {"E:\\Corvane", "E:\\Corvane", "."},
      {"E:\\Corvane", "E:\\Corvane2\\x", "E:\\Corvane2\\x"},
      {"E:\\Corvane", "C:\\Games\\Title", "C:\\Games\\Title"},  // another drive stays absolute
  };
  roundTrips(rows, std::size(rows), "F:\\Corvane", "\\", win);
  EXPECT_EQ(loadedPath("F:\\Corvane", "D:\\x", win), "D:\\x");
  EXPECT_EQ(loadedPath("F:\\Corvane", "\\x", win), "\\x");
}

TEST(Portable, OnlyARegularPortableTxtCounts) {
  scratch h;
  std::string with = h.path("with"), without = h.path("without"), dirNamed = h.path("dir-named");
  fs::create_directories(with);
  ASSERT_TRUE(replaceFile(with + "/portable.txt", ""));
  fs::create_directories(without);
  fs::create_directories(dirNamed + "/portable.txt");
  EXPECT_EQ(portableDirOf(with), cleanPath(with));
  EXPECT_EQ(portableDirOf(with + "/"), cleanPath(with));
  EXPECT_EQ(portableDirOf(without), "");
  EXPECT_EQ(portableDirOf(dirNamed), "");
  EXPECT_EQ(portableDirOf(h.path("missing")), "");
  EXPECT_EQ(portableDirOf(""), "");
  // The test program has no portable.txt beside it: the ordinary folders.
  EXPECT_EQ(portableDir(), "");
  EXPECT_EQ(launcherDir(), joinPath(h.path("config"), "corvane-launcher"));
  EXPECT_EQ(defaultBuildRoot(), joinPath(h.path("home"), "corvane"));
}

TEST(Portable, WritableProbe) {
  scratch h;
  std::string dir = h.path("stick");
  fs::create_directories(dir);
  EXPECT_TRUE(folderWritable(dir));
  EXPECT_TRUE(listDir(dir).empty());  // the probe is gone again
  EXPECT_FALSE(folderWritable(h.path("missing")));
#if !defined(_WIN32)
  // Refuses even root a new file, unlike a folder without write permission.
  EXPECT_FALSE(folderWritable("/proc"));
#endif
}
