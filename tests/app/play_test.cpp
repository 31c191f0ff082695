// -play and -steam through the real program: the game is the very process the test started
// (same pid: Steam follows it), in the project folder with the launcher's environment, and
// its exit code is the program's; nothing built or no such launcher is a sentence on
// standard error and in the running log with status 1. -steam adds and removes the entries.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "launch/steam.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

const std::string binary = std::string(CORVANE_BINARY_DIR) + "/src/corvane-launcher";

struct ran {
  int status = -1;
  pid_t pid = 0;
  std::string out, err;
};

// Starts the program with these arguments and reads both streams to their end.
ran run(const std::vector<std::string>& args) {
  int o[2], e[2];
  EXPECT_EQ(pipe(o), 0);
  EXPECT_EQ(pipe(e), 0);
  ran r;
  r.pid = fork();
  if (r.pid == 0) {
    dup2(o[1], 1);
    dup2(e[1], 2);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(o[1]);
  close(e[1]);
  for (auto [fd, into] : {std::pair{o[0], &r.out}, {e[0], &r.err}}) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) into->append(buf, size_t(n));
    close(fd);
  }
  int st = 0;
  waitpid(r.pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

}  // namespace

struct builtProject : ::testing::Test {
  tempHome h;
  std::string root, project, out;
  void SetUp() override {
    root = h.path("builds");
    project = root + "/tidewright-native";
    out = h.path("played.txt");
    setenv("PLAY_OUT", out.c_str(), 1);
    setenv("CORVANE_LAUNCHER", "", 1);  // the program sets it for the game
    writeText(h.path("config/corvane-launcher/tidewright-native.json"),
              "{\"root\": \"" + root + "\", \"game\": \"\", \"built\": \"x\", \"picked\": null}");
    for (const char* name : {"Tidewright Isles (corvane).sh", "Tidewright Harbours (corvane).sh"})
      writeText(project + "/" + name, "echo \"$$ $(pwd) $CORVANE_LAUNCHER ${0##*/}\" > \"$PLAY_OUT\"\nexit 7\n");
  }
  void TearDown() override { unsetenv("PLAY_OUT"); }
  std::string log() { return readText(h.path("config/corvane-launcher/launcher.log")); }
};

TEST_F(builtProject, PlayBecomesTheGame) {
  struct row {
    std::vector<std::string> args;
    const char* launcher;
  } rows[] = {
      {{"-play"}, "Tidewright Harbours (corvane).sh"},  // the first
      {{"-play", "Tidewright Isles (corvane).sh"}, "Tidewright Isles (corvane).sh"},
      {{"--play", "Tidewright Isles (corvane)"}, "Tidewright Isles (corvane).sh"},  // by its title
      {{"-all", "-play", "tidewright-works/tidewright-native", "Tidewright Isles (corvane).sh"},
       "Tidewright Isles (corvane).sh"},
  };
  // The all-games edition reads the manifest the project's folder holds.
  writeText(project + "/launcher/launcher.json",
            readText(std::string(CORVANE_SOURCE_DIR) + "/assets/game/launcher.json"));
  for (auto& r : rows) {
    SCOPED_TRACE(r.args.back());
    fs::remove(out);
    ran got = run(r.args);
    EXPECT_EQ(got.status, 7) << got.err;
    EXPECT_EQ(readText(out), std::to_string(got.pid) + " " + project + " 1 " + r.launcher + "\n");
  }
  EXPECT_NE(log().find(" play " + project + "/Tidewright Isles (corvane).sh\n"), std::string::npos) << log();
}

TEST_F(builtProject, PlayRefusesWithASentence) {
  struct row {
    std::vector<std::string> args;
    std::string says;
  } rows[] = {
      {{"-play", "Nope.sh"}, "Tidewright Isles has no launcher called Nope.sh."},
      {{"-all", "-play"}, "Name the project as owner/repo, as the list of games has it."},
      {{"-all", "-play", "../etc"}, "Name the project as owner/repo, as the list of games has it."},
      // No launcher.json in the folder: the all-games edition cannot know its launchers.
      {{"-all", "-play", "tidewright-works/tidewright-native"}, "tidewright-works/tidewright-native is not built yet"},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.args.back());
    ran got = run(r.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_NE(got.err.find(r.says), std::string::npos) << got.err;
    EXPECT_NE(log().find(r.says), std::string::npos) << log();
  }
  fs::remove_all(project);
  ran got = run({"-play"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "Tidewright Isles is not built yet: build it in the launcher first.\n");
  EXPECT_NE(log().find("Tidewright Isles is not built yet: build it in the launcher first.\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(out));
  // In the player's language on the screen, in English in the log.
  got = run({"-lang", "de", "-play", "x"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err.find("is not built yet"), std::string::npos) << got.err;
}

TEST_F(builtProject, SteamAddsAndRemoves) {
  std::string account = h.path("home/.local/share/Steam/userdata/4242");
  fs::create_directories(account + "/config");
  ran added = run({"-steam"});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "Added to Steam.\n");
  auto top = decodeVdf(readText(account + "/config/shortcuts.vdf"));
  ASSERT_TRUE(top);
  const auto& list = vdfFind(*top, "shortcuts")->children;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(vdfFind(list[0].children, "Exe")->text, "\"" + fs::canonical(binary).string() + "\"");
  EXPECT_EQ(vdfFind(list[0].children, "LaunchOptions")->text, "-play \"Tidewright Harbours (corvane).sh\"");
  EXPECT_EQ(vdfFind(list[1].children, "AppName")->text, "Tidewright Isles (corvane)");
  ran removed = run({"-steam", "-remove"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, "Removed from Steam.\n");
  top = decodeVdf(readText(account + "/config/shortcuts.vdf"));
  ASSERT_TRUE(top);
  EXPECT_TRUE(vdfFind(*top, "shortcuts")->children.empty());
  // The all-games mode of this single-game edition: Steam must start it in that mode again.
  writeText(project + "/launcher/launcher.json",
            readText(std::string(CORVANE_SOURCE_DIR) + "/assets/game/launcher.json"));
  ran all = run({"-all", "-steam", "tidewright-works/tidewright-native"});
  EXPECT_EQ(all.status, 0) << all.err;
  top = decodeVdf(readText(account + "/config/shortcuts.vdf"));
  ASSERT_TRUE(top);
  ASSERT_EQ(vdfFind(*top, "shortcuts")->children.size(), 2u);
  EXPECT_EQ(vdfFind(vdfFind(*top, "shortcuts")->children[0].children, "LaunchOptions")->text,
            "-all -play tidewright-works/tidewright-native \"Tidewright Harbours (corvane).sh\"");
  fs::remove_all(h.path("home/.local/share/Steam"));
  ran none = run({"-steam"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "No Steam account was found: start Steam once and sign in.\n");
}

// A portable copy: the program with portable.txt beside it reads its settings from config/
// there, finds the build root saved relative to its folder, and logs there; moved to another
// mount point it still plays, and the user's configuration folder stays untouched.
TEST(Portable, PlaysFromItsOwnFolderWhereverItIs) {
  tempHome h;
  std::string stick = h.path("media/stick");
  fs::create_directories(stick);
  fs::copy_file(binary, stick + "/corvane-launcher");
  writeText(stick + "/portable.txt", "");
  writeText(stick + "/config/tidewright-native.json",
            "{\"root\": \"corvane\", \"game\": \"\", \"built\": \"x\", \"picked\": null}");
  writeText(stick + "/corvane/tidewright-native/Tidewright Isles (corvane).sh", "pwd > \"$PLAY_OUT\"\n");
  std::string out = h.path("played.txt");
  setenv("PLAY_OUT", out.c_str(), 1);
  for (std::string at : {stick, h.path("run/media/other")}) {
    SCOPED_TRACE(at);
    if (at != stick) {
      fs::create_directories(fs::path(at).parent_path());
      fs::rename(stick, at);
    }
    fs::remove(out);
    std::string copy = at + "/corvane-launcher";
    pid_t pid = fork();
    if (pid == 0) {
      execl(copy.c_str(), copy.c_str(), "-play", static_cast<char*>(nullptr));
      _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << readText(at + "/config/launcher.log");
    EXPECT_EQ(readText(out), at + "/corvane/tidewright-native\n");
    EXPECT_NE(readText(at + "/config/launcher.log").find(" play " + at + "/corvane/tidewright-native/"),
              std::string::npos);
  }
  unsetenv("PLAY_OUT");
  EXPECT_FALSE(fs::exists(h.path("config/corvane-launcher")));
}
