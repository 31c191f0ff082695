// The saves' own rules over a small tree: what the patterns match (links skipped), a copy
// keeping relative paths, the last five copies kept, and a put back that keeps the saves there
// now first.
#include <filesystem>

#include "base/fs.h"
#include "pipeline/saves.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {
struct savesTest : ::testing::Test {
  tempHome h;
  saveRoots roots;
  std::string backups;
  void SetUp() override {
    roots = {h.path("project"), h.path("home"), "", ""};
    backups = h.path("root/backups/tide");
    writeText(h.path("project/saves/slot1.sav"), "one");
    writeText(h.path("project/saves/slot2.sav"), "two");
    writeText(h.path("project/saves/notes.txt"), "not a save");
    writeText(h.path("project/saves/deep/slot3.sav"), "three");
    writeText(h.path("project/profile.cfg"), "profile");
    writeText(h.path("home/.tide/options.ini"), "options");
    writeText(h.path("outside/secret.sav"), "not the project's");
#if !defined(_WIN32)  // Wine makes no symbolic links
    fs::create_symlink(h.path("outside/secret.sav"), h.path("project/saves/link.sav"));
    fs::create_symlink(h.path("outside"), h.path("project/saves/deep/linked"));
#endif
  }
  // A path inside a copy in the system's form.
  static std::string sys(std::string rel) {
    for (char& c : rel)
      if (c == '/') c = pathSep();
    return rel;
  }
  std::vector<std::string> rels(const std::vector<saveFile>& files) {
    std::vector<std::string> out;
    for (auto& f : files) out.push_back(f.rel);
    return out;
  }
  std::vector<std::string> sys(std::vector<std::string> rels) {
    for (auto& r : rels) r = sys(r);
    return rels;
  }
  std::tm at(int day) {
    std::tm t{};
    t.tm_year = 126, t.tm_mon = 11, t.tm_mday = day, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 7;
    return t;
  }
};

TEST_F(savesTest, PatternsMatchFilesAndFoldersButNoLinks) {
  struct row {
    std::vector<std::string> patterns, want;
  } rows[] = {
      {{"saves/*.sav"}, {"project/saves/slot1.sav", "project/saves/slot2.sav"}},
      {{"profile.cfg", "~/.tide/options.ini"}, {"home/.tide/options.ini", "project/profile.cfg"}},
      // A folder whole, without the links inside it (nor what they point at).
      {{"saves/deep"}, {"project/saves/deep/slot3.sav"}},
      {{"saves/*.sav", "saves/slot1.sav"}, {"project/saves/slot1.sav", "project/saves/slot2.sav"}},  // each once
      {{"saves/link.sav", "missing/*", "nothing.sav"}, {}},
      {{"%APPDATA%\\Tide\\x"}, {}},  // no such folder on this system
  };
  for (auto& r : rows) {
    SCOPED_TRACE(join(r.patterns, " "));
    EXPECT_EQ(rels(matchSaves(r.patterns, roots)), sys(r.want));
  }
}

#if defined(_WIN32)
// The two application-data folders, and names compared without regard to case as Windows does.
TEST_F(savesTest, WindowsFoldersAndCase) {
  roots.appData = h.path("appdata"), roots.localAppData = h.path("local");
  writeText(h.path("appdata/Tide/Slot1.SAV"), "one");
  writeText(h.path("local/Tide/saves/a.dat"), "a");
  EXPECT_EQ(rels(matchSaves({"%APPDATA%\\Tide\\*.sav", "%LOCALAPPDATA%\\Tide\\saves", "SAVES\\SLOT2.sav"}, roots)),
            sys({"appdata/Tide/Slot1.SAV", "localappdata/Tide/saves/a.dat", "project/SAVES/SLOT2.sav"}));
  std::string keep = copyName(at(1), "abcdef12");
  sentence failed;
  ASSERT_TRUE(keepSaves(matchSaves({"%APPDATA%\\Tide\\*.sav"}, roots), backups, keep, failed)) << failed.english;
  writeText(h.path("appdata/Tide/Slot1.SAV"), "changed");
  ASSERT_TRUE(putBack(joinPath(backups, keep), roots, {}, backups, copyName(at(2), "x"), failed)) << failed.english;
  EXPECT_EQ(readText(h.path("appdata/Tide/Slot1.SAV")), "one");
}
#endif

TEST_F(savesTest, CopyKeepsRelativePathsAndTheLastFive) {
  auto files = matchSaves({"saves/*.sav", "~/.tide/*"}, roots);
  sentence failed;
  for (int day = 1; day <= 7; day++) {
    ASSERT_TRUE(keepSaves(files, backups, copyName(at(day), "5f3a9c1e7b2d4086"), failed)) << failed.english;
    thinCopies(backups);
  }
  EXPECT_EQ(saveCopies(backups), (std::vector<std::string>{"2026-12-03-090507-5f3a9c1", "2026-12-04-090507-5f3a9c1",
                                                           "2026-12-05-090507-5f3a9c1", "2026-12-06-090507-5f3a9c1",
                                                           "2026-12-07-090507-5f3a9c1"}));
  EXPECT_EQ(copyDate("2026-12-07-090507-5f3a9c1"), "2026-12-07 09:05");
  std::string last = joinPath(backups, "2026-12-07-090507-5f3a9c1");
  EXPECT_EQ(readText(joinPath(last, sys("project/saves/slot2.sav"))), "two");
  EXPECT_EQ(readText(joinPath(last, sys("home/.tide/options.ini"))), "options");
  EXPECT_FALSE(fs::exists(joinPath(last, sys("project/saves/link.sav"))));
  // Nothing matched: no copy at all, and the old ones stay.
  ASSERT_TRUE(keepSaves({}, backups, copyName(at(8), "abc"), failed));
  EXPECT_EQ(saveCopies(backups).size(), 5u);
}

TEST_F(savesTest, AFailedCopyNamesTheFileAndLeavesNoPart) {
  auto files = matchSaves({"saves/*.sav"}, roots);
  sentence failed;
  ASSERT_TRUE(keepSaves(files, backups, copyName(at(1), "aaaaaaa"), failed));  // an earlier, whole copy
  // A file that went between the match and the copy: the second is copied, the third is not.
  files.insert(files.begin() + 1, {h.path("project/saves/gone.sav"), sys("project/saves/gone.sav")});
  failed = {};
  EXPECT_FALSE(keepSaves(files, backups, copyName(at(2), "bbbbbbb"), failed));
  EXPECT_NE(failed.english.find(h.path("project/saves/gone.sav")), std::string::npos) << failed.english;
  EXPECT_TRUE(failed.english.starts_with("Could not keep a copy of your saves: ")) << failed.english;
  EXPECT_EQ(listDir(backups), std::vector<std::string>{"2026-12-01-090507-aaaaaaa"});
  EXPECT_EQ(readText(h.path("project/saves/slot1.sav")), "one");
}

TEST_F(savesTest, PutBackKeepsTheSavesThereNowFirst) {
  std::vector<std::string> patterns{"saves/*.sav", "~/.tide/*"};
  sentence failed;
  std::string first = copyName(at(1), "aaaaaaa");
  ASSERT_TRUE(keepSaves(matchSaves(patterns, roots), backups, first, failed));
  // Four more copies: the one put back is the oldest of five, and must survive the sixth.
  for (int day = 2; day <= 5; day++)
    ASSERT_TRUE(keepSaves(matchSaves(patterns, roots), backups, copyName(at(day), "a"), failed));
  writeText(h.path("project/saves/slot1.sav"), "one, played on");
  writeText(h.path("home/.tide/options.ini"), "options changed");
  std::string keep = copyName(at(9), "bbbbbbb");
  ASSERT_TRUE(putBack(joinPath(backups, first), roots, matchSaves(patterns, roots), backups, keep, failed))
      << failed.english;
  EXPECT_EQ(readText(h.path("project/saves/slot1.sav")), "one");
  EXPECT_EQ(readText(h.path("home/.tide/options.ini")), "options");
  EXPECT_EQ(readText(joinPath(backups, keep, sys("project/saves/slot1.sav"))), "one, played on");
  EXPECT_EQ(readText(joinPath(backups, keep, sys("home/.tide/options.ini"))), "options changed");
  auto copies = saveCopies(backups);
  ASSERT_EQ(copies.size(), 5u);
  EXPECT_EQ(copies.back(), keep);
  // A place that is a link now is not written through.
  EXPECT_EQ(readText(h.path("outside/secret.sav")), "not the project's");
}
}  // namespace
