// The player's saves: the files a project's "saves" patterns match, copies of them under the
// build root before anything can touch them, the last few of those copies, and putting one
// back. Free functions of paths and values; the build task and the screens call them aside.
#pragma once
#include <ctime>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/lang.h"

// Where a pattern's prefix points: the project's folder for a relative pattern, the home for
// "~/", and on Windows the two application-data folders (empty: such patterns match nothing).
struct saveRoots {
  std::string project, home, appData, localAppData;
};
// The roots of this run: the project's folder given, the rest from the environment.
saveRoots saveRootsFor(const std::string& project);

// One file to keep: where it is, and its path inside a copy ("project/...", "home/...",
// "appdata/...", "localappdata/...": one folder per root, so a copy puts back unambiguously).
struct saveFile {
  std::string from, rel;
  bool operator==(const saveFile&) const = default;
};
// The regular files the patterns match, sorted by rel, each once. The folders before the last
// element are taken as written; the last element is a pattern over the names in its folder
// (case ignored on Windows). A matched folder counts with every regular file inside it; links
// are neither followed nor kept.
std::vector<saveFile> matchSaves(const std::vector<std::string>& patterns, const saveRoots& roots);

// The folder of a project's copies: <build root>/backups/<project>.
std::string backupsDir(const std::string& root, const std::string& project);
// A copy's folder name: the local date and time it was made, then the first 7 characters of
// the revision its saves were made with ("2026-12-31-162038-5f3a9c1"); time in the name keeps
// two copies of one day apart, and names sort as the copies were made.
std::string copyName(const std::tm& when, const std::string& rev);
// "2026-12-31 16:20" for a copy's name; the name itself when it is not one.
std::string copyDate(const std::string& name);
// How many copies a project keeps.
inline constexpr size_t kCopiesKept = 5;

// Copies the files into backups/name, keeping their rel paths: written into "name.part" and
// renamed once whole, so a copy that stops halfway is never offered; the part is removed. A
// failure is // false with `failed` the sentence that names the file, and nothing of the player's is
// touched. No files: no copy, and true.
bool keepSaves(const std::vector<saveFile>& files, const std::string& backups, const std::string& name,
               sentence& failed);
// The whole step before a build or a removal: the files the patterns match in and around the
// project's folder copied into a new copy named for now and `rev`, then the oldest thinned.
// How many files were kept (and where), or false with `failed`.
bool keepCopy(const std::vector<std::string>& patterns, const std::string& project, const std::string& backups,
              const std::string& rev, sentence& failed, size_t& kept, std::string& where);
// Removes the oldest copies beyond the last kCopiesKept; called once a new copy is whole.
void thinCopies(const std::string& backups);
// The copies in the folder, oldest first (names only; parts left out).
std::vector<std::string> saveCopies(const std::string& backups);
// Puts the copy's files back where their rel paths say, after keeping the saves there now as a
// copy named `keepName` first (nothing is put back when that fails). A file whose place is a
// link is left alone. False with `failed` on the first failure.
bool putBack(const std::string& copy, const saveRoots& roots, const std::vector<saveFile>& now,
             const std::string& backups, const std::string& keepName, sentence& failed);

// The sentence of a copy that failed on `file`.
sentence copyFailed(const std::string& file, const std::string& why);
