// Portable mode: a file portable.txt beside the program keeps the launcher's own files (its
// settings, kept answers and running log) and, by default, its builds beside the program, with
// the paths inside that folder saved relative to it, so the folder keeps working when it comes
// back under another drive letter or mount point.
#pragma once
#include <string>

#include "base/os.h"

// The program's folder when a regular file portable.txt is in it, else ""; asked once.
const std::string& portableDir();
// The same question about any folder.
std::string portableDirOf(const std::string& programDir);
// Where the launcher keeps its own files: <portable folder>/config in portable mode, else
// <configuration folder>/corvane-launcher; "" when neither is known.
std::string launcherDir();
// The default build root: <portable folder>/corvane in portable mode, else ~/corvane.
std::string defaultBuildRoot();
// What a saved path keeps of `path`: relative to `base` when inside it, else `path` itself;
// unchanged when base is "". Windows' names are the same in any case.
std::string storedPath(const std::string& base, const std::string& path, osStyle style = hostStyle);
// The reverse: a relative saved path is taken against `base` (when there is one).
std::string loadedPath(const std::string& base, const std::string& stored, osStyle style = hostStyle);
// Whether a file can be made in `dir` (a probe made and removed again).
bool folderWritable(const std::string& dir);
