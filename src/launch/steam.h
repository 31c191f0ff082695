// The launchers as non-Steam shortcuts in every Steam account: the entries of shortcuts.vdf
// that are ours (found by their Exe and LaunchOptions, never by name), their id as Steam
// computes it for its artwork, the account folders, whether Steam runs, and the artwork.
// Values in, values out; the sentences are for whoever asked (the done screen, -steam).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/lang.h"
#include "base/manifest.h"
#include "base/os.h"
#include "launch/vdf.h"
#include "locate/search.h"

// The id Steam gives a non-Steam shortcut, and the name of its artwork files: the CRC-32 of
// the Exe value followed by the app name, with the top bit set.
uint32_t shortcutId(std::string_view exe, std::string_view name);

// One of our shortcuts: the fields Steam shows and starts, as written in the file.
struct steamGame {
  std::string name;     // AppName: the launcher's title
  std::string exe;      // Exe: this program's path between double quotes
  std::string dir;      // StartDir: the project folder between double quotes
  std::string icon;     // icon: an image path, or empty
  std::string options;  // LaunchOptions: the -play of one launcher
  bool operator==(const steamGame&) const = default;
};

// The tag our shortcuts carry, so the player sees them together in the library.
inline constexpr std::string_view kSteamTag = "corvane-launcher";

// What a project's shortcuts are made of. `prefix` is what every LaunchOptions of this
// project begins with: "-play " in the single-game edition, "-play owner/repo " in the other.
struct steamPlan {
  std::string exe;      // this program's path, unquoted
  std::string project;  // the project folder
  std::string prefix;
  std::vector<std::string> launchers;  // full paths
  steamArt art;                        // relative to the project folder
  std::vector<std::string> accounts;   // userdata/<id> folders
};

// The LaunchOptions that start `launcher` of the project: prefix, then the launcher's path
// relative to the project folder ("/" between folders) between double quotes, quoted for a
// shell elsewhere than on Windows ("--" before a name that begins with "-").
std::string playOptions(const steamPlan& p, const std::string& launcher, osStyle style = hostStyle);
// The shortcuts for the plan's launchers, in their order.
std::vector<steamGame> steamGames(const steamPlan& p, osStyle style = hostStyle);

// The bytes of a shortcuts.vdf with our entries for this project (Exe equal to `exe`
// quoted, LaunchOptions beginning with `prefix`) made to be exactly `games`: one entry per
// game, an entry already there updated in place (the fields Steam and the player set on it
// kept), ours that no game asks for removed, new ones added after the others. Every other
// entry stays byte for byte. An empty `file` is a file without shortcuts. A file that does
// not read as binary VDF, or whose "shortcuts" is not a map, is an error.
Result<std::string> withShortcuts(std::string_view file, const std::string& exe, const std::string& prefix,
                                  const std::vector<steamGame>& games);

// The Steam folders of this system that exist (the game search's, the Flatpak's, the
// registry's SteamPath on Windows), each once however many names lead to it.
std::vector<std::string> steamRoots(const regReader& reg = regValue);
// The account folders userdata/<id> of those installations: ids of digits only, not "0".
std::vector<std::string> steamAccounts(const std::vector<std::string>& roots);
// Whether Steam runs now: a pid file naming a live process (Linux: ~/.steam/steam.pid and
// the Flatpak's), or a live ActiveProcess pid in the registry (Windows).
bool steamRunning();

// What adding or removing did, for the sentence and the log.
struct steamOutcome {
  size_t accounts = 0;             // accounts whose file now holds what was asked
  std::vector<sentence> problems;  // files left untouched, writes that failed
  bool running = false;
};
// Writes our shortcuts into every account's config/shortcuts.vdf (the previous file kept as
// shortcuts.vdf.bak, the new one put in place whole) and copies the artwork into
// config/grid under the names Steam looks for.
steamOutcome addToSteam(const steamPlan& p);
// Takes this project's entries out of every account's file again; launchers and art are
// not needed for that.
steamOutcome removeFromSteam(const steamPlan& p);
// The one sentence for the player.
sentence steamSentence(const steamOutcome& o, bool removing);
