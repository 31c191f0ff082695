// Whether a folder holds the game: plain pieces by the file system's case, wildcard pieces
// lower-cased by Unicode, alternatives, folders that never count, no caching; and the
// phrase that names the required files.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/manifest.h"
#include "locate/game.h"
#include "support.h"

namespace fs = std::filesystem;

struct gameFolder : ::testing::Test {
  tempHome h;
  std::string dir;
  void SetUp() override {
    dir = h.path("game");
    for (const char* f : {"Game.zip", "b.zip", "Spiel-\xc3\x84rger.DAT", "sub/x.zip"}) writeText(dir + "/" + f, "");
    fs::create_directories(dir + "/data.zip");  // a folder, whatever its name
    fs::create_symlink(dir + "/b.zip", dir + "/linked.pak");
    fs::create_symlink(dir + "/gone", dir + "/broken.pak");
  }
};

TEST_F(gameFolder, Entries) {
  struct row {
    const char* entry;
    bool want;
  } rows[] = {
      {"Game.zip", true},    {"GAME.ZIP", false},            // a plain piece counts case as this file system does
      {"*.ZIP", true},                                       // a wildcard piece ignores case
      {"game.*", true},      {"spiel-\xc3\xa4*.dat", true},  // lower-cased by Unicode, not only A-Z
      {"data.zip", false},                                   // a folder is never the file
      {"data.*", false},     {"sub/x.zip", true},            // a plain piece may name a file in a subfolder
      {"sub/*.zip", false},                                  // a wildcard piece never does
      {"a.zip|b.zip", true}, {"a.zip|c.zip", false},
      {"a.zip|", false},                            // the empty piece names the folder itself
      {"|", false},          {"linked.pak", true},  // links are followed
      {"broken.pak", false}, {"broken*", false},
      {"[unclosed", false},  {"[unclosed|b.zip", true},  // a malformed piece is only absent
  };
  for (const row& r : rows) EXPECT_EQ(hasFile(dir, r.entry), r.want) << r.entry;
}

TEST_F(gameFolder, IsGame) {
  manifest m;
  EXPECT_FALSE(isGame(m, ""));                       // the empty path is never the game
  EXPECT_TRUE(isGame(m, h.path("does/not/exist")));  // no required files: any path will do
  m.game.files = {"*.zip", "b.zip"};
  EXPECT_TRUE(isGame(m, dir));
  m.game.files = {"a.zip", "b.zip"};
  EXPECT_FALSE(isGame(m, dir));
  EXPECT_FALSE(isGame(m, h.path("missing")));
}

TEST_F(gameFolder, NothingIsCached) {
  manifest m;
  m.game.files = {"base.pak", "*.grp"};
  EXPECT_FALSE(isGame(m, dir));
  writeText(dir + "/base.pak", "");
  EXPECT_FALSE(isGame(m, dir));
  writeText(dir + "/DUKE.GRP", "");
  EXPECT_TRUE(isGame(m, dir));
  fs::remove(dir + "/DUKE.GRP");
  EXPECT_FALSE(isGame(m, dir));
}

TEST(FilesText, Phrases) {
  struct row {
    std::vector<std::string> files;
    const char* want;
  } rows[] = {
      {{"x.dat|X.DAT|y.dat", "z.pak"}, "x.dat or y.dat and z.pak"},
      {{}, ""},
      {{"a|b", "A"}, "a or b and A"},  // repeats are dropped within one entry only
      {{"\xc3\x84.dat|\xc3\xa4.dat|*.GRP"}, "\xc3\x84.dat or *.GRP"},
      {{"one"}, "one"},
  };
  for (const row& r : rows) {
    manifest m;
    m.game.files = r.files;
    EXPECT_EQ(filesText(m), r.want);
  }
}
