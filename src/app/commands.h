// The modes without a window, for Steam and for scripts: -play starts a launcher of the
// built project in this program's place, -steam puts the project's launchers into Steam
// (with -remove takes them out). Each returns the program's exit status.
#pragma once
#include <string>
#include <vector>

#include "app/flags.h"
#include "base/manifest.h"
#include "launch/steam.h"

// What Steam's shortcuts for a project are made of: this program, the project folder, the
// -play prefix (the repository after it in the all-games mode, and -all before it when the
// edition opens on one game), the launchers, the manifest's art and the accounts. Removing
// the project's entries needs no launchers: removeFromSteam(steamPlanOf(m, dir, {}, ...)).
steamPlan steamPlanOf(const manifest& m, const std::string& dir, std::vector<std::string> launchers, bool allGames,
                      std::vector<std::string> accounts);

// -play [NAME] (all-games: -play owner/repo [NAME]). Elsewhere than on Windows it returns
// only when the game could not be started; on Windows it is the game's exit code.
int playCommand(const flags& f, bool allGames);
// -steam [-remove] (all-games: with owner/repo).
int steamCommand(const flags& f, bool allGames);
