// Removing a build: the list of what goes (each with its size) made first, so the screen and
// the command line show exactly what the removal then takes, and nothing outside that list.
// Links are removed as links, never followed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/lang.h"
#include "base/manifest.h"

struct removal {
  std::string what;  // for the player: "The project folder", "Its saved state", ...
  std::string path;
  int64_t bytes = 0;
  bool save = false;  // a save or a copy of the saves
};

// What removing the build takes: the project folder, its kept download and build logs, the
// shortcuts made for its launchers, its state file; with alsoSaves the copies of its saves
// and the save files outside the project folder too. Only what is there is listed.
std::vector<removal> removalList(const manifest& m, const state& st, const std::string& stPath, bool alsoSaves);
// The size of what is at p, links counted as themselves and not followed.
int64_t diskBytes(const std::string& p);
// Removes each path of the list (a folder with what it holds, links as links); the paths
// that could not be removed, with the system's reason.
std::vector<std::string> removeAll(const std::vector<removal>& list);
// Before the removal: a copy of the saves (as before a build), kept when the saves are.
// False with `failed` when it could not be made, and then nothing may be removed.
bool keepSavesBeforeRemove(const manifest& m, const state& st, sentence& failed);
// "2.3 GB", "41 GB", "12 MB", "3 kB" (powers of 1000, one decimal below 10).
std::string sizeText(int64_t bytes);

// -remove: the build removed as the screen would, the saves kept (copied first); each removed
// path written to `out`, failures to `err`. The exit status: 0 done (or nothing to remove),
// 1 when the copy of the saves or a removal failed.
int removeCommand(const manifest& m, const state& st, const std::string& stPath, std::FILE* out, std::FILE* err);
