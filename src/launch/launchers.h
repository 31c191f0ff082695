// Finding the launchers a build left: the play pattern expanded under the build folder, kept
// by the extensions of the running system, in byte order. Plain functions over the file
// system; they report nothing, since no launcher is a normal answer.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

// The paths matching `pattern` under the folder `dir`. `dir` is taken as written, wildcard
// characters included; in `pattern` the elements before the first wildcard element are used
// as written and every element from it on is matched, case distinguished, against the names
// listed in each folder reached. Without a wildcard: the path itself when it exists (a link
// counts as it is). A malformed pattern, or folders missing or unreadable, give nothing.
std::vector<std::string> expand(const std::string& dir, const std::string& pattern);
// The last element's text from its last "." on, lower-cased; empty without a ".".
std::string extension(std::string_view path);
// The file name without its extension.
std::string launcherTitle(std::string_view path);
// What Play names it: the file name without its extension and its "(corvane)" suffix. Both
// "\" and "/" separate folders when `windows` is set.
std::string playName(std::string_view path);
// True when the extension is a launcher's on the running system (.cmd .lnk .bat on Windows,
// .sh .command elsewhere).
bool isLauncher(std::string_view path);
// The launchers among `matches`, sorted in byte order.
std::vector<std::string> keepLaunchers(std::vector<std::string> matches);
// The launchers of the build folder `dir` for the manifest's play pattern.
std::vector<std::string> launchersIn(const std::string& dir, const std::string& play);
// Starts the launcher at `path` from its own folder by its type (ShellExecuteExW on Windows,
// /bin/sh elsewhere) and returns once the program exists; a task reaps it, nothing watches it.
Status startLauncher(const std::string& path);
