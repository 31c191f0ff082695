// Launchers: the play pattern expanded with case distinguished and matches of every kind,
// the extension sets of each system, byte order, a build folder taken literally; and play,
// which starts the launcher in its own folder or says why it could not.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <filesystem>
#include <set>

#include "base/fs.h"
#include "launch/launchers.h"
#include "locate/stubs.h"

namespace fs = std::filesystem;
using list = std::vector<std::string>;

// These need a file system that tells case apart and has symbolic links.
#if !defined(_WIN32)
struct buildFolder : ::testing::Test {
  tempHome h;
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
  EXPECT_EQ(keepLaunchers(found, osStyle::windows),
            (list{"C:\\b\\p\\GAME.CMD", "C:\\b\\p\\Game.cmd", "C:\\b\\p\\Title (x).BAT", "C:\\b\\p\\x.lnk"}));
  EXPECT_EQ(
      keepLaunchers({"/b/Zeta.sh", "/b/alpha.sh", "/b/Game.cmd", "/b.sh/run", "/b/x.tar.SH", "/b/.sh"}, osStyle::posix),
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
  EXPECT_EQ(extension("C:\\a.b\\run", osStyle::windows), "");
  EXPECT_EQ(launcherTitle("C:\\b\\Play (x).cmd", osStyle::windows), "Play (x)");
}

#if !defined(_WIN32)
struct playing : ::testing::Test {
  tempHome h;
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

// The limit on descriptor numbers that leaves room for exactly `room` more: the number of
// the free one after them (the held ones may leave gaps).
static rlim_t limitLeaving(int room) {
  std::set<int> held;
  DIR* d = ::opendir("/proc/self/fd");
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') held.insert(std::atoi(e->d_name));
  held.erase(::dirfd(d));
  ::closedir(d);
  for (int n = 0, free = 0;; n++)
    if (!held.count(n) && free++ == room) return rlim_t(n);
}

// However a start fails, it leaves no descriptor open: the launcher missing, a folder, a FIFO
// (never opened, so never waited on), a dangling link; and descriptors running out at each
// step of a start, one more allowed each time until it succeeds (the report pipe refused,
// then the child's /dev/null, which fails after the pipe was made).
TEST_F(playing, AFailedStartLeavesNoDescriptorOpen) {
  std::string dir = h.path("root/proj");
  writeText(dir + "/Play.sh", "exit 0\n");
  fs::create_directories(dir + "/Folder.sh");
  ASSERT_EQ(::mkfifo((dir + "/Pipe.sh").c_str(), 0644), 0);
  fs::create_symlink(dir + "/nowhere", dir + "/Broken.sh");
  for (const char* name : {"Gone.sh", "Folder.sh", "Pipe.sh", "Broken.sh"}) {
    int before = openDescriptors();
    EXPECT_FALSE(startLauncher(dir + "/" + name)) << name;
    EXPECT_EQ(openDescriptors(), before) << name;
  }

  rlimit was{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
  std::vector<std::string> refused;
  bool started = false;
  for (int room = 0; room < 32 && !started; room++) {
    int before = openDescriptors();
    rlimit low = was;
    low.rlim_cur = limitLeaving(room);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    Status st = startLauncher(dir + "/Play.sh");
    ::setrlimit(RLIMIT_NOFILE, &was);
    EXPECT_EQ(openDescriptors(), before) << "with room for " << room << " more: " << (st ? "started" : st.error().text);
    if (st)
      started = true;
    else
      refused.push_back(st.error().text);
  }
  EXPECT_TRUE(started);
  ASSERT_GE(refused.size(), 2u);
  EXPECT_EQ(refused.front(), "pipe: Too many open files");
  EXPECT_NE(refused.back().find("Too many open files"), std::string::npos) << refused.back();
  EXPECT_NE(refused.back(), refused.front()) << "only the pipe was refused: the child never ran short";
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
  for (auto& r : rows) EXPECT_EQ(pickLauncher(r.launchers, r.dir, r.name, styleOf(r.win)), r.picked) << r.name;
}
