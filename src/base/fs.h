// Paths and the few file-system questions every folder asks. Paths are UTF-8 text; the
// lexical functions follow the running system's rules unless given another `osStyle`, so
// tests exercise both. The raw file calls and the whole-file helpers are base/file.h's,
// which comes with this header.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/file.h"
#include "base/os.h"

char pathSep(osStyle style = hostStyle);
// "/" everywhere, and "\\" too on Windows.
inline bool isSep(char32_t c, osStyle style = hostStyle) {
  return c == '/' || (style == osStyle::windows && c == '\\');
}
// Lexical clean in the manner of Go's filepath.Clean: repeated separators, "." and ".."
// elements removed; "" becomes "."; Windows' volume ("C:", "\\host\share") stays in front.
std::string cleanPath(std::string_view p, osStyle style = hostStyle);
// Joins the non-empty elements with the separator and cleans the result.
std::string joinPath(std::string_view a, std::string_view b, osStyle style = hostStyle);
std::string joinPath(std::string_view a, std::string_view b, std::string_view c, osStyle style = hostStyle);
// The last element (trailing separators ignored), and everything before it.
std::string baseName(std::string_view p, osStyle style = hostStyle);
std::string dirName(std::string_view p, osStyle style = hostStyle);

// A UTF-8 path as the standard library's path (wide on Windows).
std::filesystem::path nativePath(const std::string& p);

// Both follow links and are false on any error.
bool isDir(const std::string& p);
bool fileExists(const std::string& p);

// The user's home folder, or "." when unknown.
std::string home();
// The user's configuration folder (Windows %AppData%, macOS ~/Library/Application Support,
// else $XDG_CONFIG_HOME or ~/.config); empty when unknown.
std::string configDir();
// This program's own file, links resolved; empty when the system does not tell.
std::string selfPath();
// The system's folder for temporary files.
std::string tempDir();

// An environment variable as UTF-8 text; empty when unset.
std::string envVar(const char* name);

// p made absolute against the working folder, cleaned; "" is the working folder. p cleaned
// when the working folder is unknown.
std::string absolutePath(const std::string& p);

// Creates the folder with its parents (mode 0755 for new ones).
Status makeDirs(const std::string& p, unsigned mode = 0755);
// Names inside a folder (one level, sorted by name); entries read before an error stay.
std::vector<std::string> listDir(const std::string& p);
