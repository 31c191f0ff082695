// Looking for the player's game without asking: the manifest's registry references, then
// the game's folder in each Steam library.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "base/manifest.h"

// (folder, found text); both empty when nothing was found.
std::pair<std::string, std::string> findGame(const manifest& m);
// The Steam library folders in search order (repeats kept).
std::vector<std::string> steamLibraries();
// The string value a registry reference names; empty on any failure and on other systems.
std::string regValue(const std::string& reference);
