// Shortcuts for the launchers: the desktop entry file of other systems and the shortcut list
// of Windows as plain parts, and makeShortcuts, which writes them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

// A string value of a desktop entry file: backslash, line feed, tab and carriage return
// written as escapes, so the value stays on its line and reads back as given.
std::string entryEscape(std::string_view s);
// The value of an Exec line that runs the program at `path` and nothing else: the path
// between double quotes with ", `, $ and \ escaped for the quotes, then escaped as a string
// value, and every % doubled so no field code is read in it.
std::string execValue(std::string_view path);
// The six lines of the desktop entry for one launcher. Desktop entries exist only outside
// Windows, so the launcher's path is read by POSIX rules on every system.
std::string desktopEntry(const std::string& launcher);
// The entry's file name: the project's name, "-", the slug of the launcher's title, ".desktop".
std::string entryFile(const std::string& project, const std::string& launcher);

// One Windows shortcut: the .lnk file in the desktop folder, its target and working folder.
struct shortcut {
  std::string file, target, dir;
  bool operator==(const shortcut&) const = default;
};
// The shortcuts for the launchers, in their order: each named after the launcher's file name
// without its extension, so a later launcher of the same title replaces an earlier one. Only
// Windows has them, so the paths are read by Windows' rules on every system.
std::vector<shortcut> shortcutPlan(const std::string& desktopDir, const std::vector<std::string>& launchers);
// Writes a shortcut for each launcher: .lnk files on the desktop on Windows, elsewhere desktop
// entries (named after `project`) in the applications menu and on the desktop, each in place
// of whatever is there. The sentence that says where they went, or the first failure. It
// waits for a helper program and the disk: never on the frame thread.
Result<std::string> makeShortcuts(const std::string& project, const std::vector<std::string>& launchers);
// The files makeShortcuts writes for these launchers, whether they are there or not.
std::vector<std::string> shortcutFiles(const std::string& project, const std::vector<std::string>& launchers);
