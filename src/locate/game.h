// Whether a folder holds the player's game: the question every screen and search asks of
// the manifest's required files. Reads the file system only; keeps no cache, so a file
// added or removed shows on the very next call.
#pragma once
#include <string>
#include <string_view>

#include "base/manifest.h"

// True when `dir` holds the file one entry of game.files asks for. Alternatives are split at
// "|"; a plain piece is a path under `dir` (case as the file system has it); a wildcard piece
// is matched, lower-cased, against the names directly inside `dir`.
bool hasFile(const std::string& dir, std::string_view entry);
// True when `dir` is not empty and holds every file the manifest's game.files asks for.
bool isGame(const manifest& m, const std::string& dir);
// The phrase naming the required files: the alternatives of an entry joined by " or " (each
// spelling once, case ignored), the entries by " and ".
std::string filesText(const manifest& m);
