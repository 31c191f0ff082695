// Steam's shortcuts: the id against CRC-32 values computed apart (Python's zlib.crc32), our
// entries found by Exe and LaunchOptions only, another tool's entries kept byte for byte,
// adding twice giving one entry per launcher, every account of every installation getting
// them (a file it cannot read left as it was), the artwork's names, the running notice.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>

#include "launch/steam.h"
#include "locate/stubs.h"

namespace fs = std::filesystem;

TEST(SteamId, IsTheCrcOfExeAndNameWithTheTopBit) {
  // python3 -c 'import zlib; print(zlib.crc32((exe + name).encode()) | 0x80000000)'
  struct row {
    const char *exe, *name;
    uint32_t id;
  } rows[] = {
      {"\"/usr/bin/corvane-launcher\"", "Tidewright Isles (corvane)", 2666976144u},
      {"\"C:\\Games\\corvane-launcher.exe\"", "Tidewright Isles", 3690453021u},
      {"\"/home/deck/Zoë/corvane-launcher\"", "Skerry Lights", 3702856439u},
      {"", "", 0x80000000u},
  };
  for (auto& r : rows) EXPECT_EQ(shortcutId(r.exe, r.name), r.id) << r.exe << r.name;
}

namespace {

// A shortcut another tool wrote, in Steam's older spelling, with a value kind we never write.
vdfEntry otherTool(const std::string& key, const std::string& name, const std::string& exe, const std::string& opts) {
  vdfEntry last;
  last.type = vdfType::uint64;
  last.key = "LastPlayTime64";
  last.text = std::string("\x10\x20\x30\x40\x00\x00\x00\x00", 8);
  return vdfMap(key, {vdfInt("appid", 0x81234567), vdfString("appname", name), vdfString("exe", exe),
                      vdfString("StartDir", "\"/games\""), vdfString("LaunchOptions", opts), last,
                      vdfMap("tags", {vdfString("0", "Emulators")})});
}

const std::string ourExe = "/opt/corvane/corvane-launcher";

steamPlan planIn(const std::string& project, std::vector<std::string> launchers) {
  steamPlan p;
  p.exe = ourExe;
  p.project = project;
  p.prefix = "-play ";
  p.launchers = std::move(launchers);
  return p;
}

// Our entries in a file: the shortcuts whose Exe is ours, by their LaunchOptions.
std::vector<std::string> oursIn(const std::string& file) {
  auto top = decodeVdf(file);
  EXPECT_TRUE(top) << (top ? "" : top.error().text);
  std::vector<std::string> out;
  if (!top) return out;
  const vdfEntry* list = vdfFind(*top, "shortcuts");
  if (!list) return out;
  for (const vdfEntry& e : list->children)
    if (const vdfEntry* exe = vdfFind(e.children, "Exe"); exe && exe->text == "\"" + ourExe + "\"")
      out.push_back(vdfFind(e.children, "LaunchOptions")->text);
  return out;
}

}  // namespace

struct shortcutsFile : ::testing::Test {
  std::string original;
  steamPlan plan =
      planIn("/home/deck/corvane/tidewright-native", {"/home/deck/corvane/tidewright-native/Tidewright Harbours.sh",
                                                      "/home/deck/corvane/tidewright-native/Tidewright Isles.sh"});
  void SetUp() override {
    // Keys 0 and 5 (a gap another tool left); one entry named as ours, one with our Exe but
    // another project's options (the all-games edition's), one with a name our options quote.
    original = encodeVdf({vdfMap(
        "shortcuts",
        {otherTool("0", "Tidewright Isles", "\"/usr/games/tidewright\"", "-play \"Tidewright Isles.sh\""),
         otherTool("5", "Skerry Lights", "\"" + ourExe + "\"", "-play demo-works/skerry-lights \"Skerry.sh\"")})});
    plan.prefix = "-play ";
  }
  // The plan's paths are Linux's on every system.
  std::vector<steamGame> games() const { return steamGames(plan, osStyle::posix); }
};

TEST_F(shortcutsFile, AddingKeepsEveryOtherEntryByteForByte) {
  auto added = withShortcuts(original, plan.exe, plan.prefix, games());
  ASSERT_TRUE(added) << added.error().text;
  // The others are the file's first bytes, unchanged; ours come after them.
  size_t others = original.size() - 2;  // the two end markers
  EXPECT_EQ(added->substr(0, others), original.substr(0, others));
  EXPECT_EQ((std::vector<std::string>{"-play demo-works/skerry-lights \"Skerry.sh\"",
                                      "-play \"Tidewright Harbours.sh\"", "-play \"Tidewright Isles.sh\""}),
            oursIn(*added))
      << "the other project's entry has our Exe too";
  auto top = decodeVdf(*added);
  const vdfEntry& list = *vdfFind(*top, "shortcuts");
  ASSERT_EQ(list.children.size(), 4u);
  EXPECT_EQ(list.children[2].key, "6");  // after the largest key, so none is renamed
  EXPECT_EQ(list.children[3].key, "7");
  const auto& f = list.children[3].children;
  EXPECT_EQ(vdfFind(f, "appid")->number, shortcutId("\"" + ourExe + "\"", "Tidewright Isles"));
  EXPECT_EQ(vdfFind(f, "AppName")->text, "Tidewright Isles");
  EXPECT_EQ(vdfFind(f, "StartDir")->text, "\"/home/deck/corvane/tidewright-native\"");
  EXPECT_EQ(vdfFind(vdfFind(f, "tags")->children, "0")->text, kSteamTag);
  // Taking ours out gives the original file back, exactly.
  auto removed = withShortcuts(*added, plan.exe, plan.prefix, {});
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, original);
}

TEST_F(shortcutsFile, AddingAgainUpdatesInPlace) {
  auto once = withShortcuts(original, plan.exe, plan.prefix, games());
  ASSERT_TRUE(once);
  auto twice = withShortcuts(*once, plan.exe, plan.prefix, games());
  ASSERT_TRUE(twice);
  EXPECT_EQ(*twice, *once);
  // The player hid one and played it; a later build has one launcher fewer and a new icon.
  auto top = decodeVdf(*once);
  auto& list = vdfFind(*top, "shortcuts")->children;
  vdfFind(list[3].children, "IsHidden")->number = 1;
  vdfFind(list[3].children, "LastPlayTime")->number = 1767225600;
  list.push_back(list[3]);  // and some other tool copied it
  list.back().key = "9";
  plan.launchers.erase(plan.launchers.begin());
  plan.art.icon = "art/icon.png";
  auto again = withShortcuts(encodeVdf(*top), plan.exe, plan.prefix, games());
  ASSERT_TRUE(again);
  EXPECT_EQ(oursIn(*again), (std::vector<std::string>{"-play demo-works/skerry-lights \"Skerry.sh\"",
                                                      "-play \"Tidewright Isles.sh\""}));
  auto after = decodeVdf(*again);
  const auto& kept = vdfFind(*after, "shortcuts")->children;
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[2].key, "7");
  EXPECT_EQ(vdfFind(kept[2].children, "IsHidden")->number, 1u);
  EXPECT_EQ(vdfFind(kept[2].children, "LastPlayTime")->number, 1767225600u);
  EXPECT_EQ(vdfFind(kept[2].children, "icon")->text, "/home/deck/corvane/tidewright-native/art/icon.png");
}

TEST_F(shortcutsFile, RefusesWhatItCannotRead) {
  for (std::string bad : {original.substr(0, original.size() - 1), std::string("\"shortcuts\" {}"),
                          encodeVdf({vdfString("shortcuts", "not a map")})})
    EXPECT_FALSE(withShortcuts(bad, plan.exe, plan.prefix, games()));
  auto fresh = withShortcuts("", plan.exe, plan.prefix, games());
  ASSERT_TRUE(fresh);
  EXPECT_EQ(oursIn(*fresh).size(), 2u);
}

TEST(SteamOptions, QuoteTheLaunchersPath) {
  steamPlan p = planIn("/b/proj", {});
  struct row {
    bool win;
    std::string project, launcher, prefix, options;
  } rows[] = {
      {false, "/b/proj", "/b/proj/Game.sh", "-play ", "-play \"Game.sh\""},
      {false, "/b/proj", "/b/proj/bin/Run $HOME `id` \"x\".sh", "-play ",
       "-play \"bin/Run \\$HOME \\`id\\` \\\"x\\\".sh\""},
      {false, "/b/proj", "/b/proj/-dash.sh", "-play o/r ", "-play o/r -- \"-dash.sh\""},
      {true, "C:\\b\\proj", "C:\\b\\proj\\bin\\Game (x).cmd", "-play ", "-play \"bin/Game (x).cmd\""},
  };
  for (auto& r : rows) {
    p.project = r.project;
    p.prefix = r.prefix;
    EXPECT_EQ(playOptions(p, r.launcher, styleOf(r.win)), r.options) << r.launcher;
  }
}

#if !defined(_WIN32)
// Two installations (one reached by two names), accounts 0 and "ac" beside two real ones.
struct steamHome : ::testing::Test {
  tempHome h;
  std::string root, flatpak, project;
  void SetUp() override {
    root = h.path("home/.local/share/Steam");
    flatpak = h.path("home/.var/app/com.valvesoftware.Steam/.local/share/Steam");
    for (const char* id : {"0", "ac", "1001"}) fs::create_directories(root + "/userdata/" + id + "/config");
    fs::create_directories(flatpak + "/userdata/2002");
    fs::create_directories(h.path("home/.steam"));
    fs::create_directory_symlink(root, h.path("home/.steam/steam"));
    project = h.path("builds/tidewright-native");
    writeText(project + "/Tidewright Isles.sh", "");
    writeText(project + "/art/cover.PNG", "grid image");
    writeText(project + "/art/hero.jpeg", "hero image");
    writeText(project + "/art/logo.gif", "not a kind Steam reads");
  }
  steamPlan plan() {
    steamPlan p = planIn(project, {project + "/Tidewright Isles.sh"});
    p.art.grid = "art/cover.PNG";
    p.art.hero = "art/hero.jpeg";
    p.art.logo = "art/logo.gif";
    p.art.wide = "art/missing.png";
    p.accounts = steamAccounts(steamRoots());
    return p;
  }
};

TEST_F(steamHome, EveryAccountGetsTheShortcutsAndTheArt) {
  std::vector<std::string> accounts = steamAccounts(steamRoots());
  EXPECT_EQ(accounts, (std::vector<std::string>{root + "/userdata/1001", flatpak + "/userdata/2002"}));
  std::string before = encodeVdf({vdfMap("shortcuts", {otherTool("0", "Emu", "\"/usr/bin/emu\"", "")})});
  writeText(root + "/userdata/1001/config/shortcuts.vdf", before);
  steamOutcome o = addToSteam(plan());
  EXPECT_TRUE(o.problems.empty()) << o.problems[0].english;
  EXPECT_EQ(o.accounts, 2u);
  EXPECT_FALSE(o.running);
  EXPECT_EQ(steamSentence(o, false).english, "Added to Steam.");
  uint32_t id = shortcutId("\"" + ourExe + "\"", "Tidewright Isles");
  for (const std::string& a : accounts) {
    SCOPED_TRACE(a);
    EXPECT_EQ(oursIn(readText(a + "/config/shortcuts.vdf")), std::vector<std::string>{"-play \"Tidewright Isles.sh\""});
    EXPECT_EQ(readText(a + "/config/grid/" + std::to_string(id) + "p.png"), "grid image");
    EXPECT_EQ(readText(a + "/config/grid/" + std::to_string(id) + "_hero.jpg"), "hero image");
    EXPECT_FALSE(fs::exists(a + "/config/grid/" + std::to_string(id) + "_logo.gif"));
    EXPECT_FALSE(fs::exists(a + "/config/grid/" + std::to_string(id) + ".png"));
  }
  EXPECT_EQ(readText(root + "/userdata/1001/config/shortcuts.vdf.bak"), before);
  EXPECT_FALSE(fs::exists(flatpak + "/userdata/2002/config/shortcuts.vdf.bak"));  // there was none
  for (const char* id : {"0", "ac"}) EXPECT_FALSE(fs::exists(root + "/userdata/" + id + "/config/shortcuts.vdf")) << id;
  // Added again: still one entry each; then removed: the first account's file is as it was.
  o = addToSteam(plan());
  EXPECT_EQ(o.accounts, 2u);
  EXPECT_EQ(oursIn(readText(root + "/userdata/1001/config/shortcuts.vdf")).size(), 1u);
  // Nothing changed, nothing written: the backup is still the file from before us.
  EXPECT_EQ(readText(root + "/userdata/1001/config/shortcuts.vdf.bak"), before);
  o = removeFromSteam(plan());
  EXPECT_EQ(o.accounts, 2u);
  EXPECT_EQ(steamSentence(o, true).english, "Removed from Steam.");
  EXPECT_EQ(readText(root + "/userdata/1001/config/shortcuts.vdf"), before);
  EXPECT_TRUE(oursIn(readText(flatpak + "/userdata/2002/config/shortcuts.vdf")).empty());
}

TEST_F(steamHome, AFileItCannotReadIsLeftAsItWas) {
  std::string garbage =
      "\x01"
      "broken";
  std::string file = root + "/userdata/1001/config/shortcuts.vdf";
  writeText(file, garbage);
  steamOutcome o = addToSteam(plan());
  ASSERT_EQ(o.problems.size(), 1u);
  EXPECT_NE(o.problems[0].english.find(file + " could not be read ("), std::string::npos) << o.problems[0].english;
  EXPECT_NE(o.problems[0].english.find("so it was left as it was."), std::string::npos);
  EXPECT_EQ(steamSentence(o, false).english, o.problems[0].english);
  EXPECT_EQ(readText(file), garbage);
  EXPECT_FALSE(fs::exists(file + ".bak"));
  EXPECT_EQ(o.accounts, 1u);  // the other account still got it
  // A huge one: refused by its size, not read (sparse, so the test writes nothing).
  fs::resize_file(file, 1ull << 32);
  o = addToSteam(plan());
  ASSERT_EQ(o.problems.size(), 1u);
  EXPECT_NE(o.problems[0].english.find("larger than"), std::string::npos) << o.problems[0].english;
  EXPECT_EQ(fs::file_size(file), 1ull << 32);
  // A folder where the file should be: no wait, no change, the same kind of sentence.
  fs::remove(file);
  fs::create_directory(file);
  o = addToSteam(plan());
  ASSERT_EQ(o.problems.size(), 1u);
  EXPECT_TRUE(fs::is_directory(file));
}

TEST_F(steamHome, TellsWhenSteamRuns) {
  std::string pidFile = h.path("home/.steam/steam.pid");
  EXPECT_FALSE(steamRunning());
  writeText(pidFile, std::to_string(getpid()) + "\n");
  EXPECT_TRUE(steamRunning());
  steamOutcome o = addToSteam(plan());
  EXPECT_TRUE(o.running);
  EXPECT_EQ(steamSentence(o, false).english, "Steam is running: the game shows in Steam after Steam restarts.");
  EXPECT_EQ(o.accounts, 2u);  // written all the same
  // A pid file left by a Steam that has ended, and one that holds no pid.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  writeText(pidFile, std::to_string(gone));
  EXPECT_FALSE(steamRunning());
  writeText(pidFile, "steam");
  EXPECT_FALSE(steamRunning());
  // The Flatpak's pid file.
  fs::remove(pidFile);
  writeText(h.path("home/.var/app/com.valvesoftware.Steam/.steam/steam.pid"), std::to_string(getpid()));
  EXPECT_TRUE(steamRunning());
}

TEST_F(steamHome, NoAccountSaysSo) {
  steamPlan p = plan();
  p.accounts.clear();
  steamOutcome o = addToSteam(p);
  EXPECT_EQ(o.accounts, 0u);
  EXPECT_EQ(steamSentence(o, false).english, "No Steam account was found: start Steam once and sign in.");
}
#endif
