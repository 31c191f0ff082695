// -remove through the real program: the project's folder, download, build logs, desktop
// entries and state go, and nothing else; the saves stay (those inside the folder as a copy
// made first), and a link inside the folder is removed without what it points at.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "launch/shortcuts.h"
#include "launch/vdf.h"
#include "pipeline/fetch.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {
struct ran {
  int status = -1;
  std::string out, err;
};

ran run(const std::vector<std::string>& args) {
  std::string outFile = std::string(std::getenv("HOME")) + "/../out", errFile = outFile + ".err";
  std::fflush(nullptr);  // else the child writes what the parent buffered once more
  pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(outFile.c_str(), "w", stdout) || !std::freopen(errFile.c_str(), "w", stderr)) _exit(126);
    std::vector<char*> argv{const_cast<char*>(REMOVE_LAUNCHER)};
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(REMOVE_LAUNCHER, argv.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, readText(outFile), readText(errFile)};
}

bool there(const std::string& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

TEST(Remove, TheRealProgramRemovesTheBuildKeepsTheSavesAndFollowsNoLink) {
  tempHome h;
  std::string root = h.path("root"), dir = h.path("root/keep");
  std::string state = h.path("config/corvane-launcher/keep.json");
  writeText(state, "{\"root\": \"" + root + "\", \"game\": \"" + h.path("game") +
                       "\", \"built\": \"0123456789abcdef0123456789abcdef01234567\", \"picked\": null}");
  writeText(dir + "/src/engine.c", "int engine;");
  writeText(dir + "/Play Keep.sh", "#!/bin/sh\n");
  writeText(dir + "/saves/slot1.sav", "slot one");
  writeText(h.path("home/.keep/options.ini"), "options");
  writeText(keptArchive(root, "tests/keep"), "zip");
  writeText(root + "/logs/keep-20261231-101010.log", "a log");
  // Beside it, not its own: another project's folder, log, download and desktop entry.
  writeText(root + "/keeper/Play Keeper.sh", "#!/bin/sh\n");
  writeText(root + "/logs/keeper-20261231-101010.log", "another log");
  writeText(keptArchive(root, "tests/keeper"), "zip");
  std::string apps = h.path("home/.local/share/applications");
  std::string entry = joinPath(apps, entryFile("keep", dir + "/Play Keep.sh"));
  std::string otherEntry = joinPath(apps, entryFile("keeper", root + "/keeper/Play Keeper.sh"));
  writeText(entry, "[Desktop Entry]\n");
  writeText(otherEntry, "[Desktop Entry]\n");
  // Links inside the folder, to a file and to a folder outside it.
  writeText(h.path("outside/precious.txt"), "not the build's");
  fs::create_symlink(h.path("outside/precious.txt"), dir + "/saves/linked.sav");
  fs::create_symlink(h.path("outside"), dir + "/src/outside");

  // Its entries in a Steam account, added through the program as a player would.
  std::string account = h.path("home/.local/share/Steam/userdata/4242");
  fs::create_directories(account + "/config");
  ran steam = run({"-steam"});
  ASSERT_EQ(steam.status, 0) << steam.err;

  ran r = run({"-remove"});
  std::printf("%s", r.out.c_str());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  for (std::string p : {dir, keptArchive(root, "tests/keep"), root + "/logs/keep-20261231-101010.log", entry, state}) {
    EXPECT_FALSE(there(p)) << p;
    EXPECT_NE(r.out.find("Removed " + p + " ("), std::string::npos) << p << "\n" << r.out;
  }
  EXPECT_TRUE(r.out.find("Removed " + dir + " (") < r.out.find("The project folder")) << r.out;
  auto top = decodeVdf(readText(account + "/config/shortcuts.vdf"));
  ASSERT_TRUE(top);
  EXPECT_TRUE(vdfFind(*top, "shortcuts")->children.empty());
  EXPECT_NE(r.out.find("Removed " + account + " (0 bytes): Its Steam entries"), std::string::npos) << r.out;
  // The saves: the one inside the folder as the copy made first, the one in the home where it was.
  auto copies = listDir(root + "/backups/keep");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(copies[0].ends_with("-0123456")) << copies[0];
  EXPECT_EQ(readText(root + "/backups/keep/" + copies[0] + "/project/saves/slot1.sav"), "slot one");
  EXPECT_FALSE(there(root + "/backups/keep/" + copies[0] + "/project/saves/linked.sav"));
  EXPECT_EQ(readText(h.path("home/.keep/options.ini")), "options");
  // What the links pointed at, and whatever else was beside the build.
  EXPECT_EQ(readText(h.path("outside/precious.txt")), "not the build's");
  for (std::string p : {root + "/keeper/Play Keeper.sh", root + "/logs/keeper-20261231-101010.log",
                        keptArchive(root, "tests/keeper"), otherEntry})
    EXPECT_TRUE(there(p)) << p;

  // Again: nothing is left to remove.
  fs::remove_all(h.path("home/.local/share/Steam"));
  r = run({"-remove"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Nothing to remove.\n");
}
}  // namespace
