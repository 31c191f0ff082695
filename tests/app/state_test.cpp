// load: the accent, the saved state over the defaults, the three places the game is looked
// for in order, and the first screen; save's file in the configuration folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "base/fs.h"
#include "support.h"

struct loading : ::testing::Test {
  tempHome h;
  App a;
  manifest m;
  void SetUp() override {
    m.repo = "owner/proj";
    m.game.files = {"base.pak"};
    m.play = "*";
  }
  std::string stateFile() { return h.path("config/corvane-launcher/proj.json"); }
  std::string gameAt(const std::string& rel) {
    writeText(h.path(rel + "/base.pak"), "");
    return h.path(rel);
  }
};

TEST_F(loading, DefaultsWithoutAStateFile) {
  m.accent = "#2f8fd0";
  a.load(m);
  EXPECT_EQ(a.accent, rgb(0x2f8fd0));
  EXPECT_EQ(a.st.root, h.path("home/corvane"));
  EXPECT_EQ(a.repoDir(), h.path("home/corvane/proj"));
  EXPECT_EQ(a.stPath, stateFile());
  EXPECT_EQ(a.st.game, "");
  EXPECT_EQ(a.found, "");
  EXPECT_EQ(a.scr, screenStart);
  m.accent = "nothex";
  a.load(m);
  EXPECT_EQ(a.accent, rgb(0x2f8fd0));  // an accent that does not parse keeps the last one
}

TEST_F(loading, SavedFolderThenBuildFolder) {
  std::string chosen = gameAt("chosen");
  writeText(stateFile(), nlohmann::json{{"root", h.path("builds")}, {"game", chosen}}.dump());
  a.load(m);
  EXPECT_EQ(a.st.game, chosen);
  EXPECT_EQ(a.found, "The folder you chose before");
  EXPECT_EQ(a.st.root, h.path("builds"));

  std::filesystem::remove(chosen + "/base.pak");  // the saved folder no longer holds it
  std::string inBuild = gameAt("builds/proj/game");
  a.load(m);
  EXPECT_EQ(a.st.game, inBuild);
  EXPECT_EQ(a.found, "Already in the build folder");
}

TEST_F(loading, UndecodableStateLeavesDefaultsAndLaunchersChooseDone) {
  writeText(stateFile(), "{ not json");
  writeText(h.path("home/corvane/proj/Play Proj.sh"), "#!/bin/sh\n");
  a.load(m);
  EXPECT_EQ(a.st.root, h.path("home/corvane"));
  EXPECT_EQ(a.scr, windows ? screenStart : screenDone);
  // A damaged file is worth a line in the running log; it is left as it was.
  std::string log = readText(h.path("config/corvane-launcher/launcher.log"));
  EXPECT_NE(log.find(stateFile() + ": "), std::string::npos) << log;
  EXPECT_NE(log.find("; the defaults stand\n"), std::string::npos) << log;
  EXPECT_EQ(readText(stateFile()), "{ not json");
}

TEST_F(loading, AMissingStateFileIsNotLogged) {
  a.load(m);
  EXPECT_EQ(readText(h.path("config/corvane-launcher/launcher.log")), "");
}

TEST_F(loading, SaveWritesTheStateFile) {
  a.load(m);
  a.st.game = "/g";
  a.save();
  state back;
  ASSERT_TRUE(decodeState(readText(stateFile()), back));
  EXPECT_EQ(back.game, "/g");
  EXPECT_EQ(back.root, h.path("home/corvane"));
  EXPECT_FALSE(back.picked.has_value());
}

// A folder that cannot be written loses the player's choices: the log and the notice say so.
TEST_F(loading, AFailedSaveIsLoggedAndSaid) {
  a.load(m);
  writeText(stateFile() + "/kept", "");  // a folder where the file goes (root writes anywhere else)
  a.st.game = "/g";
  a.save();
  EXPECT_EQ(a.msg.rfind("Could not save your settings: ", 0), 0u) << a.msg;
  std::string log = readText(h.path("config/corvane-launcher/launcher.log"));
  EXPECT_NE(log.find("saving " + stateFile() + ": "), std::string::npos) << log;
  std::filesystem::remove_all(stateFile());
  a.msg.clear();
  a.save();
  EXPECT_EQ(a.msg, "");
  EXPECT_TRUE(std::filesystem::is_regular_file(stateFile()));
}

// A relative root would mean another folder to play and to the setup, which run elsewhere:
// the default without a home, and one saved by such a run, are taken from the working folder.
TEST(Loading, TheRootIsAlwaysAbsolute) {
  tempHome h;
  auto cwd = std::filesystem::current_path().u8string();
  std::string here(cwd.begin(), cwd.end());
  App a;
  manifest m;
  m.repo = "o/p";
  writeText(h.path("config/corvane-launcher/p.json"), R"({"root": "builds/../mine"})");
  a.load(m);
  EXPECT_EQ(a.st.root, joinPath(here, "mine"));
  // An empty root is no choice: the default, not the working folder.
  writeText(h.path("config/corvane-launcher/p.json"), R"({"root": ""})");
  a.load(m);
  EXPECT_EQ(a.st.root, h.path("home/corvane"));
  std::filesystem::remove(h.path("config/corvane-launcher/p.json"));
#if defined(_WIN32)
  unsetenv("USERPROFILE");
#else
  unsetenv("HOME");
#endif
  a.load(m);
  EXPECT_EQ(a.st.root, joinPath(here, "corvane"));
  EXPECT_EQ(a.repoDir(), joinPath(here, "corvane", "p"));
  // The state file too: without a home or a configuration folder, it is the working folder's.
#if defined(_WIN32)
  unsetenv("APPDATA");
#else
  unsetenv("XDG_CONFIG_HOME");
#endif
  a.load(m);
  EXPECT_EQ(a.stPath, joinPath(here, "corvane-launcher", "p.json"));
}

#if !defined(_WIN32)
// A state file that is not a regular file, or is far too long, is damaged: the defaults
// stand, the log says so, nothing waits on it, and it is left as it was.
TEST_F(loading, StateThatIsNoPlainFileIsNotRead) {
  struct row {
    const char* what;
    std::function<void(const std::string&)> make;
    std::string said;
  } rows[] = {
      {"a FIFO with no writer", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
       "not a regular file"},
      {"a link to /dev/zero", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "not a regular file"},
      {"valid JSON padded past a megabyte",
       [](const std::string& p) { writeText(p, R"({"root": "/elsewhere"})" + std::string(2u << 20, ' ')); },
       "larger than 1048576 bytes"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::filesystem::remove(h.path("config/corvane-launcher/launcher.log"));
    std::filesystem::remove(stateFile());
    std::filesystem::create_directories(h.path("config/corvane-launcher"));
    r.make(stateFile());
    struct stat before;
    ASSERT_EQ(lstat(stateFile().c_str(), &before), 0);
    a.load(m);
    EXPECT_EQ(a.st.root, h.path("home/corvane"));
    std::string log = readText(h.path("config/corvane-launcher/launcher.log"));
    EXPECT_NE(log.find(stateFile() + ": " + r.said + "; the defaults stand\n"), std::string::npos) << log;
    struct stat after;
    ASSERT_EQ(lstat(stateFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
}
#endif
