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
#include "launch/steam.h"

struct removal {
  std::string what;  // for the player: "The project folder", "Its saved state", ...
  std::string path;
  int64_t bytes = 0;
  bool save = false;   // a save or a copy of the saves
  bool steam = false;  // the project's entries in the Steam accounts named by path
};

// What removing the build takes: the project folder, its kept download and build logs, the
// shortcuts made for its launchers, its entries in these Steam accounts (when there are any),
// its state file; the copies of its saves and the save files outside the project folder as
// `save` rows. Only what is there is listed.
std::vector<removal> removalList(const manifest& m, const state& st, const std::string& stPath,
                                 const std::vector<std::string>& steamAccounts);
// The size of what is at p, links counted as themselves and not followed.
int64_t diskBytes(const std::string& p);
// Removes each path of the list (a folder with what it holds, links as links; a steam row
// through removeFromSteam with `steam`); the paths that could not be removed, with the reason.
std::vector<std::string> removeAll(const std::vector<removal>& list, const steamPlan& steam);
// Before the removal: a copy of the saves (as before a build), kept when the saves are.
// False with `failed` when it could not be made, and then nothing may be removed.
bool keepSavesBeforeRemove(const manifest& m, const state& st, sentence& failed);
// "2.3 GB", "41 GB", "12 MB", "3 kB" (powers of 1000, one decimal below 10).
std::string sizeText(int64_t bytes);

// -remove: the build removed as the screen would, the saves kept (copied first); each removed
// path written to `out`, failures to `err`. The exit status: 0 done (or nothing to remove),
// 1 when the copy of the saves or a removal failed.
int removeCommand(const manifest& m, const state& st, const std::string& stPath, const steamPlan& steam, std::FILE* out,
                  std::FILE* err);
