// Windows' old path limit, checked before unpacking: while the system's long paths are off,
// a file path past 259 characters (a folder path past 247, which CreateDirectoryW keeps room
// for an 8.3 name under) cannot be made, and the setup's tools fail on it minutes later.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/lang.h"

class archiveIndex;

inline constexpr size_t kFileLimit = 259, kFolderLimit = 247;

// The length of a UTF-8 path as Windows counts it: UTF-16 code units.
size_t windowsLength(std::string_view p);

// The longest path of what an archive creates under `root` that passes its limit (a file
// past 259, a folder past 247), and that limit; nothing when every path fits.
struct longest {
  std::string path;
  size_t length = 0, limit = 0;
};
std::optional<longest> pastLimit(const archiveIndex& idx, const std::string& root);

// "The build would create paths of N characters, ..." for the player.
sentence tooLongSentence(const longest& l);

// True when the registry's LongPathsEnabled (under HKLM, SYSTEM, CurrentControlSet, Control,
// FileSystem) is set; false when it is off, unreadable, or the system is not Windows.
bool longPathsOn();
