// The project manifest (launcher.json) and the per-project saved state, with their JSON
// forms. Pure data and pure functions; the game-file questions (isGame, filesText) are
// src/locate's.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

struct source {
  std::string repo, ref, dir;
};

struct choice {
  std::string id, label, note;
};

// A copy of the game the project knows: its name ("USA 1.0") and the SHA-256 of each of its
// files (64 lower-case hexadecimal digits), in manifest order.
struct knownCopy {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;
};

struct gameFiles {
  std::string name;
  std::vector<std::string> files;
  std::string steam;
  std::vector<std::string> registry;
  std::vector<knownCopy> known;
};

// Images in the built project (paths relative to its folder) that Steam shows for its
// shortcuts: the grid, the wide grid, the hero, the logo and the icon; empty ones are left out.
struct steamArt {
  std::string grid, wide, hero, logo, icon;
};

// What the setup's tools cannot take in the build folder's path ("paths").
enum class pathRule { ascii, noSpaces };

struct manifest {
  std::string title, repo, accent;
  std::map<std::string, std::string> note;
  gameFiles game;
  std::vector<source> sources;
  std::map<std::string, std::vector<std::string>> setup;
  std::string play;
  std::vector<choice> choices;
  steamArt art;  // "steam" -> "art"
  // Commands the setup calls, per system ("needs"), and how to install them ("needs_hint").
  std::map<std::string, std::vector<std::string>> needs;
  std::map<std::string, std::string> needsHint;
  std::vector<pathRule> paths;
  int64_t needsMb = 0;  // what the build takes beyond its sources
  // Patterns of the project's save files, per system like setup (see savePatternRefusal).
  std::map<std::string, std::vector<std::string>> saves;

  // The ids of the choices that appear in `ticked`, in manifest order.
  std::vector<std::string> picked(const std::optional<std::vector<std::string>>& ticked) const;
  // The last element of repo ("." when empty).
  std::string name() const;
};

// Which bytes a source of the last successful build came from.
struct sourceRecord {
  std::string repo, ref, sha256, url;
  int64_t size = 0;
  bool operator==(const sourceRecord&) const = default;
};

// One successful build: its revision, the release tag it was (empty when none), when it
// ended (UTC, "2026-01-31T12:00:00Z") and what its sources came from.
struct builtRevision {
  std::string revision, tag, builtAt;
  std::vector<sourceRecord> archives;
  bool operator==(const builtRevision&) const = default;
};
inline constexpr size_t kHistoryLength = 10;

struct state {
  std::string root, game, built;
  std::optional<std::vector<std::string>> picked;  // absent is saved as null
  // Saved as "archives" after the four keys, and only when there are any: launchers that do
  // not know the key read the file as before.
  std::vector<sourceRecord> archives;
  // The builds that succeeded, newest first, one per revision, at most kHistoryLength; saved
  // as "history" after the rest, only when there are any.
  std::vector<builtRevision> history;
};

// `h` with `b` in front, an older entry of the same revision dropped, cut to the length.
std::vector<builtRevision> withBuilt(std::vector<builtRevision> h, builtRevision b);
// The newest built revision other than `current`: what a build could go back to.
const builtRevision* previousBuilt(const state& s, const std::string& current);

// launcher.json: the parser's message on malformed JSON; fields of a wrong type stay empty.
// A manifest whose paths would leave the build folder (a repository that is not GitHub's
// owner/name, a source folder or play pattern that climbs out) is refused with a sentence
// that names the field, and so is a bad value of "known", "needs", "needs_hint", "paths" or
// "needs_mb".
Result<manifest> decodeManifest(std::string_view text);
// "owner/name", each part by GitHub's rules (letters, digits, ".", "-", "_"; not "." or "..").
bool githubRepo(std::string_view repo);
// A relative path that stays in its folder: not absolute, no drive, no ".." (empty: the
// folder itself).
bool insideFolder(std::string_view rel);
// Why a "saves" pattern is refused, empty when it is sound: relative to the project's folder,
// or under "~/" (and, in lists a Windows run may read, "%APPDATA%\\" or "%LOCALAPPDATA%\\"), never
// climbing out with "..", never absolute otherwise, wildcards only in its last element.
std::string savePatternRefusal(std::string_view pattern, bool windowsList);
// A state file is a few hundred bytes: one past this is damaged, not read.
inline constexpr size_t kStateLimit = 1u << 20;
// Keys present replace the fields of `into`; malformed JSON is an error and changes nothing.
Status decodeState(std::string_view text, state& into);
// The exact bytes of a state file: four keys in order (then "archives" and "history" when
// there are any), two-space indent, no final newline.
std::string encodeState(const state& s);

// The entry of a per-system map for the running system, else its "default", else empty.
template <class V>
V perOS(const std::map<std::string, V>& m);

// The accent text ("#d0342c", "d0342c", "#fff") as a 24-bit value; empty when it does not
// parse as hexadecimal of at most 32 bits.
std::optional<uint32_t> parseAccent(std::string_view accent);

// The state file of a project with this `name`: configuration folder, "corvane-launcher",
// name + ".json", always absolute. `fallback` picks the folder used when the configuration
// folder is unknown (home, then the working folder), as `load` does; `built` takes the
// working folder.
std::string statePath(const std::string& name, bool fallback);
// Writes the state file through a temporary file renamed over it, so a crash during the
// write never leaves a cut file; errors are returned for the caller to ignore.
Status writeState(const std::string& path, const state& s);
// The last path element of a repository ("owner/name" gives "name"; trailing "/" ignored).
std::string repoName(std::string_view repo);
// True when the project with repository `repo` has a state file recording a build.
bool built(const std::string& repo);

#include "base/os.h"
template <class V>
V perOS(const std::map<std::string, V>& m) {
  if (auto it = m.find(osName()); it != m.end()) return it->second;
  if (auto it = m.find("default"); it != m.end()) return it->second;
  return V{};
}
