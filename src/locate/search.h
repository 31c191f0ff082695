// Looking for the player's game without asking: the manifest's registry references, then
// the game's folder in each Steam library. Reads only; reports and logs nothing, since every
// failure just means the next place is tried.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/manifest.h"
#include "base/os.h"

// The string value a registry reference names; empty on any failure and on other systems.
std::string regValue(const std::string& reference);
// How the search reads the registry: regValue, or a stand-in in the tests.
using regReader = std::function<std::string(const std::string&)>;

// (folder, found text); both empty when nothing was found. `style` says whose Steam folders
// are searched.
std::pair<std::string, std::string> findGame(const manifest& m, const regReader& reg = regValue,
                                             osStyle style = hostStyle);
// The Steam library folders in search order (repeats kept).
std::vector<std::string> steamLibraries(const regReader& reg = regValue, osStyle style = hostStyle);
// The folders Steam itself may live in, in order, before any is looked at (on Windows both
// registry values are read here).
std::vector<std::string> steamCandidates(const regReader& reg = regValue, osStyle style = hostStyle);
// The library folders a libraryfolders.vdf names: each quoted value after a quoted "path"
// key, with doubled backslashes made single. The file is not otherwise parsed.
std::vector<std::string> libraryPaths(std::string_view vdf);

// A registry reference ROOT\key path\value name, split at its last backslash (the value
// name, empty for the key's default value) and at the first one before it (the root; the
// key path is empty for the root key itself). Nothing without a backslash or with a root
// other than exactly "HKLM" or "HKCU".
struct regRef {
  std::string root, key, value;
  bool operator==(const regRef&) const = default;
};
std::optional<regRef> splitReference(std::string_view reference);
