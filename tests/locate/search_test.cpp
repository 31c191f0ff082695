// The game search: the library file's "path" values in both formats, the registry reference
// split, the Steam folders of each system in order with repeats kept, and findGame's order
// (registry, then libraries) with a stand-in registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "base/fs.h"
#include "locate/search.h"
#include "locate/stubs.h"

namespace fs = std::filesystem;

// The path starts at the source folder set at compile time, so the tests find their fixtures from
// whatever folder they are run in.
static std::string fixture(const std::string& name) {
  return readText(std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/vdf/" + name);
}

TEST(LibraryFile, RealFiles) {
  using list = std::vector<std::string>;
  struct row {
    const char* file;
    list want;
  } rows[] = {
      {"old_l3laze-Steam-Dummy.vdf", {}},  // numbered keys are not read
      {"old_no-libraries_ciberusgg-dota2.vdf", {}},
      {"new_Concrete18-Steam-Library-Tracker.vdf", {"C:\\Program Files (x86)\\Steam", "P:\\SteamLibrary"}},
      {"new_CosmicHorrorDev-vdf-rs-example.vdf", {"C:\\Program Files (x86)\\Steam", "D:\\SteamLibrary"}},
      {"new_steamcmd-empty-apps_jvmiert-config.vdf", {"C:\\Users\\Jeroen\\Desktop\\steamcmd"}},
      {"new_4-libraries_russjudge-ArtemisManager.vdf",
       {"C:\\Program Files (x86)\\Steam", "D:\\SteamLibrary", "E:\\SteamLibrary", "F:\\SteamLibrary"}},
  };
  for (const row& r : rows) {
    std::string text = fixture(r.file);
    // The two old-format rows want an empty list, which an empty text would give as well. Without
    // this check a fixture that could not be read would pass there.
    ASSERT_FALSE(text.empty()) << r.file;
    EXPECT_EQ(libraryPaths(text), r.want) << r.file;
  }
}

TEST(LibraryFile, Unescaping) {
  // In the text itself, four backslashes stand before b and three before c. Each pair becomes one,
  // so four give two; of the three, one pair gives one and the last, with no partner, stays, which
  // makes two again.
  EXPECT_EQ(libraryPaths("\"path\" \"a\\\\\\\\b\\\\\\c\""), std::vector<std::string>{"a\\\\b\\\\c"});
  // A newline and a tab, or a tab alone, may separate key and value, and two pairs on one line
  // both count.
  EXPECT_EQ(libraryPaths("\"path\"\n\t\"/home/u/lib\"  \"path\"\t\"/x\""),
            (std::vector<std::string>{"/home/u/lib", "/x"}));
  EXPECT_TRUE(libraryPaths("\"path\"\"/no/space\"").empty());
  EXPECT_TRUE(libraryPaths("\"path\"  \"\"").empty());
  EXPECT_TRUE(libraryPaths("\"Path\"  \"/case\"").empty());
}

TEST(Registry, SplitReference) {
  struct row {
    const char* ref;
    // Root, key and value name: the text before the first backslash, between the first and the
    // last, and after the last. With a single backslash, as in HKLM\Name, the key is empty.
    std::optional<regRef> want;
  } rows[] = {
      {"HKLM\\SOFTWARE\\Valve\\Steam\\InstallPath", regRef{"HKLM", "SOFTWARE\\Valve\\Steam", "InstallPath"}},
      {"HKCU\\Software\\Game\\", regRef{"HKCU", "Software\\Game", ""}},  // the key's default value
      {"HKLM\\Name", regRef{"HKLM", "", "Name"}},                        // a value of the root key itself
      {"HKLM", std::nullopt},
      {"", std::nullopt},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\X\\V", std::nullopt},
      {"hklm\\SOFTWARE\\X\\V", std::nullopt},
      {"\\SOFTWARE\\X\\V", std::nullopt},
  };
  for (const row& r : rows) EXPECT_EQ(splitReference(r.ref), r.want) << r.ref;
}

// A registry of fixed answers that records what was asked.
struct fakeRegistry {
  std::map<std::string, std::string> values;
  // References in the order they were asked for, including those that had no answer.
  std::vector<std::string> asked;
  // The returned function points back at this object, which must therefore outlive it and stay in
  // place. It looks values up when called, so a test may add some between two searches. An unknown
  // reference gives an empty string.
  regReader reader() {
    return [this](const std::string& ref) {
      asked.push_back(ref);
      auto it = values.find(ref);
      return it == values.end() ? std::string() : it->second;
    };
  }
};

TEST(SteamFolders, WindowsCandidatesReadBothValuesFirst) {
  fakeRegistry reg;
  reg.values["HKCU\\Software\\Valve\\Steam\\SteamPath"] = "c:/program files (x86)/steam";
  auto got = steamCandidates(reg.reader(), osStyle::windows);
  // InstallPath has no value here, and its empty answer keeps its place in the list between
  // SteamPath and the fixed default folder.
  EXPECT_EQ(got, (std::vector<std::string>{"c:/program files (x86)/steam", "", "C:\\Program Files (x86)\\Steam"}));
  EXPECT_EQ(reg.asked, (std::vector<std::string>{"HKCU\\Software\\Valve\\Steam\\SteamPath",
                                                 "HKLM\\SOFTWARE\\WOW6432Node\\Valve\\Steam\\InstallPath"}));
}

#if defined(__linux__)
struct steamHome : ::testing::Test {
  tempHome h;
  std::string home(const std::string& rel) { return h.path("home/" + rel); }
  // Writes a library file in the newer format, a numbered block with a "path" for each library.
  // The paths go in unescaped, so they must hold no quotes or backslashes.
  void vdf(const std::string& steam, const std::vector<std::string>& libs) {
    std::string text = "\"libraryfolders\"\n{\n";
    for (size_t i = 0; i < libs.size(); i++)
      text += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + libs[i] +
              "\"\n\t\t\"apps\"\n\t\t{\n\t\t}\n\t}\n";
    writeText(steam + "/steamapps/libraryfolders.vdf", text + "}\n");
  }
  // Puts an empty base.pak where the search looks for the game and returns its folder, spelled as
  // findGame is expected to return it.
  std::string game(const std::string& lib, const std::string& steamName = "Title") {
    std::string d = lib + "/steamapps/common/" + steamName;
    writeText(d + "/base.pak", "");
    return d;
  }
};

TEST_F(steamHome, LinuxLibrariesInOrderWithRepeats) {
  EXPECT_EQ(steamCandidates(), (std::vector<std::string>{home(".local/share/Steam"), home(".steam/steam"),
                                                         home(".var/app/com.valvesoftware.Steam/.local/share/Steam")}));
  EXPECT_TRUE(steamLibraries().empty());  // no Steam at all

  std::string native = home(".local/share/Steam"), extra = h.path("disk/SteamLibrary");
  vdf(native, {native, extra});
  fs::create_directories(home(".steam"));
  fs::create_symlink(native, home(".steam/steam"));  // as Steam itself links it
  std::string flatpak = home(".var/app/com.valvesoftware.Steam/.local/share/Steam");
  fs::create_directories(flatpak);  // no library file: still searched itself
  // Each Steam folder comes first, then the paths its library file lists. The link is read like a
  // folder of its own, so native and extra come up again through it: three entries, three more,
  // then flatpak alone.
  EXPECT_EQ(steamLibraries(),
            (std::vector<std::string>{native, native, extra, home(".steam/steam"), native, extra, flatpak}));

  // This removes the link itself, not the folder it leads to, so native keeps its library file for
  // the next check.
  fs::remove(home(".steam/steam"));
  writeText(home(".steam/steam"), "");  // a file is no Steam folder
  EXPECT_EQ(steamLibraries(), (std::vector<std::string>{native, native, extra, flatpak}));
}

TEST_F(steamHome, FindGame) {
  manifest m;
  m.game.files = {"base.pak"};
  m.game.steam = "Title";
  m.game.registry = {"HKLM\\SOFTWARE\\Title\\Path", "HKCU\\Software\\Title\\Dir"};
  std::string native = home(".local/share/Steam"), lib1 = h.path("lib1"), lib2 = h.path("lib2");
  vdf(native, {lib1, lib2});
  fakeRegistry reg;
  EXPECT_EQ(findGame(m, reg.reader()), (std::pair<std::string, std::string>{"", ""}));

  // The later library gets the game first; once lib1 has it too, a changed answer can only come
  // from the order of the libraries.
  std::string second = game(lib2);
  EXPECT_EQ(findGame(m, reg.reader()), (std::pair<std::string, std::string>{second, "Found in your Steam library"}));
  std::string first = game(lib1);
  EXPECT_EQ(findGame(m, reg.reader()).first, first);  // the first library that has it wins

  // The registry comes first: the first reference leads nowhere, the second to the game,
  // written with trailing backslashes.
  std::string own = h.path("own");
  writeText(own + "/base.pak", "");
  // This folder is never created, so the search has to go on to the second reference.
  reg.values["HKLM\\SOFTWARE\\Title\\Path"] = h.path("empty");
  reg.values["HKCU\\Software\\Title\\Dir"] = own + "\\\\";
  // Both libraries still hold the game, so this answer shows that the registry goes before them.
  // The trailing backslashes are gone from the result.
  EXPECT_EQ(findGame(m, reg.reader()), (std::pair<std::string, std::string>{own, "Found on this computer"}));
}

TEST_F(steamHome, NoSteamNameSearchesNoLibrary) {
  manifest m;
  m.game.files = {"base.pak"};
  m.game.registry = {"HKLM\\SOFTWARE\\Title\\Path"};
  std::string native = home(".local/share/Steam");
  vdf(native, {native});
  // The file lies directly in "common", where an empty Steam name joined to the path would lead,
  // so a search that went on without a name would find it.
  writeText(native + "/steamapps/common/base.pak", "");
  fakeRegistry reg;
  // In Windows' style, so the Steam folders would be asked of the registry too.
  EXPECT_EQ(findGame(m, reg.reader(), osStyle::windows), (std::pair<std::string, std::string>{"", ""}));
  // One entry means the search ended after the manifest's own reference: listing the Steam folders
  // would have added SteamPath and InstallPath.
  EXPECT_EQ(reg.asked, std::vector<std::string>{"HKLM\\SOFTWARE\\Title\\Path"});
}
#endif
