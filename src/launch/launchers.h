// Finding the launchers a build left: the play pattern expanded under the build folder, kept
// by the extensions of the running system, in byte order. Plain functions over the file
// system; they report nothing, since no launcher is a normal answer.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/os.h"

// The paths matching `pattern` under the folder `dir`. `dir` is taken as written, wildcard
// characters included; in `pattern` the elements before the first wildcard element are used
// as written and every element from it on is matched, case distinguished, against the names
// listed in each folder reached. Without a wildcard: the path itself when it exists (a link
// counts as it is). A malformed pattern, or folders missing or unreadable, give nothing.
std::vector<std::string> expand(const std::string& dir, const std::string& pattern);
// The last element's text from its last "." on, lower-cased; empty without a ".".
std::string extension(std::string_view path, osStyle style = hostStyle);
// The file name without its extension.
std::string launcherTitle(std::string_view path, osStyle style = hostStyle);
// What Play names it: the file name without its extension and its "(corvane)" suffix. Both
// "\" and "/" separate folders in Windows' style.
std::string playName(std::string_view path, osStyle style = hostStyle);
// True when the extension is a launcher's on that system (.cmd .lnk .bat on Windows, .sh
// .command elsewhere).
bool isLauncher(std::string_view path, osStyle style = hostStyle);
// The launchers among `matches`, sorted in byte order.
std::vector<std::string> keepLaunchers(std::vector<std::string> matches, osStyle style = hostStyle);
// The launchers of the build folder `dir` for the manifest's play pattern.
std::vector<std::string> launchersIn(const std::string& dir, const std::string& play);
// The launcher that `name` names among `launchers` of the project folder `dir`: its path
// relative to `dir` ("/" or the system's separator between folders), its file name, or its
// title, tried in that order; an empty name is the first (the only one, when there is one).
// Empty when none is named so.
std::string pickLauncher(const std::vector<std::string>& launchers, const std::string& dir, std::string_view name,
                         osStyle style = hostStyle);
// Plays the launcher at `path` in the place of this program, with `dir` as the working
// folder and this program's environment, for a caller such as Steam that follows the process
// it started: elsewhere than on Windows the process becomes /bin/sh with the launcher (this
// returns only with the error of a failed start); on Windows the launcher is opened by its
// type and waited for, and its exit code is the answer.
Result<int> playInPlace(const std::string& path, const std::string& dir);
// Starts the launcher at `path` from its own folder by its type (ShellExecuteExW on Windows,
// /bin/sh elsewhere) and returns once the program exists; a task reaps it, nothing watches it.
Status startLauncher(const std::string& path);
