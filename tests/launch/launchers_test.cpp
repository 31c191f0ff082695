// Launchers: the play pattern expanded with case distinguished and matches of every kind,
// the extension sets of each system, byte order, a build folder taken literally; and play,
// which starts the launcher in its own folder or says why it could not.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/fs.h"
#include "launch/launchers.h"
#include "locate/stubs.h"

namespace fs = std::filesystem;
using list = std::vector<std::string>;

// These need a file system that tells case apart and has symbolic links.
#if !defined(_WIN32)
struct buildFolder : ::testing::Test {
  tempHome h;
  asWindows w{false};
  std::string dir;
  void SetUp() override {
    dir = h.path("builds/proj");
    for (const char* f :
         {"Game.sh", "Game.cmd", "game.SH", "README", "Zeta.command", "alpha.sh", "sub/Run.sh", "sub/deeper/Run.sh"})
      writeText(dir + "/" + f, "");
    fs::create_directories(dir + "/Dir.sh");
    fs::create_symlink(dir + "/nowhere", dir + "/Broken.sh");
  }
  list at(const list& names) {
    list out;
    for (const auto& n : names) out.push_back(dir + "/" + n);
    return out;
  }
};

TEST_F(buildFolder, Expand) {
  struct row {
    const char* play;
    list want;
  } rows[] = {
      {"*.sh", {"Broken.sh", "Dir.sh", "Game.sh", "alpha.sh"}},  // folders and dangling links too
      {"[Gg]ame.*", {"Game.cmd", "Game.sh", "game.SH"}},
      {"game.sh", {}},  // a plain path as the file system has it
      {"Game.sh", {"Game.sh"}},
      {"Broken.sh", {"Broken.sh"}},  // the last element is not followed
      {"*/Run.sh", {"sub/Run.sh"}},
      {"*/run.sh", {}},  // literal elements after a wildcard match with case too
      {"sub/*/Run.sh", {"sub/deeper/Run.sh"}},
      {"s?b/*.sh", {"sub/Run.sh"}},
      {"*.[", {}},
      {"[", {}},
      {"nothing/*", {}},
  };
  for (const row& r : rows) EXPECT_EQ(expand(dir, r.play), at(r.want)) << r.play;
  EXPECT_TRUE(expand(h.path("missing"), "*.sh").empty());
}

TEST_F(buildFolder, LaunchersOnLinux) {
  EXPECT_EQ(launchersIn(dir, "*"), at({"Broken.sh", "Dir.sh", "Game.sh", "Zeta.command", "alpha.sh", "game.SH"}));
  EXPECT_EQ(launchersIn(dir, "[Gg]ame.*"), at({"Game.sh", "game.SH"}));
  EXPECT_TRUE(launchersIn(dir, "README").empty());
  EXPECT_TRUE(launchersIn(dir, "[").empty());
}

TEST_F(buildFolder, BuildFolderTakenLiterally) {
  std::string odd = h.path("games [old]*/proj");
  writeText(odd + "/Play.sh", "");
  EXPECT_EQ(launchersIn(odd, "*.sh"), list{odd + "/Play.sh"});
  EXPECT_EQ(launchersIn(odd, "Play.sh"), list{odd + "/Play.sh"});
}

#endif

TEST(Launchers, ExtensionSetsOfEachSystem) {
  list found = {"C:\\b\\p\\Game.sh",       "C:\\b\\p\\Game.cmd", "C:\\b\\p\\GAME.CMD", "C:\\b\\p\\x.lnk",
                "C:\\b\\p\\Title (x).BAT", "C:\\b\\p\\noext",    "C:\\b.cmd\\run",     "C:\\b\\p\\Play.command"};
  {
    asWindows w;
    EXPECT_EQ(keepLaunchers(found),
              (list{"C:\\b\\p\\GAME.CMD", "C:\\b\\p\\Game.cmd", "C:\\b\\p\\Title (x).BAT", "C:\\b\\p\\x.lnk"}));
  }
  asWindows w(false);
  EXPECT_EQ(keepLaunchers({"/b/Zeta.sh", "/b/alpha.sh", "/b/Game.cmd", "/b.sh/run", "/b/x.tar.SH", "/b/.sh"}),
            (list{"/b/.sh", "/b/Zeta.sh", "/b/alpha.sh", "/b/x.tar.SH"}));
}

TEST(Launchers, ExtensionAndTitle) {
  struct row {
    const char *path, *ext, *title;
  } rows[] = {
      {"/a/Title (x).sh", ".sh", "Title (x)"}, {"/a.b/run", "", "run"},
      {"/a/x.tar.GZ", ".gz", "x.tar"},         {"/a/.sh", ".sh", ""},
      {"Play.COMMAND", ".command", "Play"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(extension(r.path), r.ext) << r.path;
    EXPECT_EQ(launcherTitle(r.path), r.title) << r.path;
  }
  asWindows w;
  EXPECT_EQ(extension("C:\\a.b\\run"), "");
  EXPECT_EQ(launcherTitle("C:\\b\\Play (x).cmd"), "Play (x)");
}

#if !defined(_WIN32)
struct playing : ::testing::Test {
  tempHome h;
  asWindows w{false};
  App a;
};

TEST_F(playing, FindLaunchersFollowsTheBuildFolder) {
  a.m.repo = "owner/proj";
  a.m.play = "*.sh";
  a.st.root = h.path("root");
  writeText(h.path("root/proj/b.sh"), "");
  writeText(h.path("root/proj/a.sh"), "");
  a.launchers = {"stale"};
  a.findLaunchers();
  EXPECT_EQ(a.launchers, (list{h.path("root/proj/a.sh"), h.path("root/proj/b.sh")}));
  a.st.root = h.path("nowhere");
  a.findLaunchers();
  EXPECT_TRUE(a.launchers.empty());
}

TEST_F(playing, StartsInItsOwnFolder) {
  std::string dir = h.path("root/proj"), out = h.path("ran");
  std::string launcher = dir + "/Tidewright Isles (corvane).sh";
  // The script leaves where it ran and what it was called; sh reads it, so no mode bit is needed.
  writeText(launcher, "pwd > '" + out + ".tmp'; printf '%s\\n' \"$0\" >> '" + out + ".tmp'; mv '" + out + ".tmp' '" +
                          out + "'\n");
  pathStub bin(h.path("bin"), "/bin:/usr/bin");
  a.play(launcher);
  // A game's window can take a while; the notice and the running log say the press was heard.
  EXPECT_EQ(a.msg, "Started Tidewright Isles.");
  EXPECT_NE(readText(h.path("config/corvane-launcher/launcher.log")).find("started " + launcher + "\n"),
            std::string::npos);
  ASSERT_TRUE(waitFor([&] { return fs::exists(out); }));
  EXPECT_EQ(readText(out), dir + "\n" + launcher + "\n");
}

TEST_F(playing, FailureToStartIsSaid) {
  writeText(h.path("root/proj/other.sh"), "");
  std::filesystem::create_directories(h.path("root/proj/Folder.sh"));
  struct row {
    std::string path, said;
  } rows[] = {
      {h.path("gone/Play.sh"), h.path("gone/Play.sh") + ": No such file or directory"},
      {h.path("root/proj/Play.sh"),
       h.path("root/proj/Play.sh") + ": No such file or directory"},  // its folder is there
      {h.path("root/proj/Folder.sh"), h.path("root/proj/Folder.sh") + ": not a file"},
  };
  for (const row& r : rows) {
    a.scr = screenDone;
    a.msg.clear();
    a.play(r.path);
    EXPECT_EQ(a.msg, "Could not start it: " + r.said);
    EXPECT_NE(
        readText(h.path("config/corvane-launcher/launcher.log")).find("starting " + r.path + ": " + r.said + "\n"),
        std::string::npos);
    EXPECT_EQ(a.scr, screenDone);
  }
}

// A launcher named relative to the working folder is started by its full path, from its own
// folder, where the relative name no longer holds.
TEST_F(playing, ARelativePathIsTakenFromTheWorkingFolder) {
  std::string dir = h.path("root/proj"), out = h.path("ran");
  writeText(dir + "/Play.sh", "pwd > '" + out + ".tmp'; printf '%s\\n' \"$0\" >> '" + out + ".tmp'; mv '" + out +
                                  ".tmp' '" + out + "'\n");
  auto was = std::filesystem::current_path();
  std::filesystem::current_path(h.dir);
  a.play("root/proj/Play.sh");
  std::filesystem::current_path(was);
  EXPECT_EQ(a.msg, "Started Play.");
  ASSERT_TRUE(waitFor([&] { return fs::exists(out); }));
  EXPECT_EQ(readText(out), dir + "\n" + dir + "/Play.sh\n");
}
#endif

TEST(Launchers, PickByPathNameOrTitle) {
  struct row {
    bool win;
    std::string dir;
    list launchers;
    std::string name, picked;
  } rows[] = {
      {false, "/b/p", {"/b/p/A.sh", "/b/p/B.sh"}, "", "/b/p/A.sh"},  // the first
      {false, "/b/p", {"/b/p/A.sh", "/b/p/B.sh"}, "B.sh", "/b/p/B.sh"},
      {false, "/b/p", {"/b/p/A.sh", "/b/p/B.sh"}, "B", "/b/p/B.sh"},                     // its title
      {false, "/b/p", {"/b/p/x/Run.sh", "/b/p/y/Run.sh"}, "y/Run.sh", "/b/p/y/Run.sh"},  // a path tells them apart
      {false, "/b/p", {"/b/p/x/Run.sh", "/b/p/y/Run.sh"}, "Run.sh", "/b/p/x/Run.sh"},
      {false, "/b/p", {"/b/p/A.sh"}, "a.sh", ""},  // case counts
      {false, "/b/p", {"/b/p/A.sh"}, "../p/A.sh", ""},
      {false, "/b/p", {}, "", ""},
      {true, "C:\\b\\p", {"C:\\b\\p\\bin\\Go.cmd"}, "bin/Go.cmd", "C:\\b\\p\\bin\\Go.cmd"},
      {true, "C:\\b\\p", {"C:\\b\\p\\bin\\Go.cmd"}, "bin\\Go.cmd", "C:\\b\\p\\bin\\Go.cmd"},
  };
  for (auto& r : rows) {
    asWindows w{r.win};
    EXPECT_EQ(pickLauncher(r.launchers, r.dir, r.name), r.picked) << r.name;
  }
}
