// Paths and the few file-system questions every folder asks. Paths are UTF-8 text; the
// separator is the running system's (windows decides, so tests can exercise both).
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/os.h"

char pathSep();
// "/" everywhere, and "\\" too on Windows.
inline bool isSep(char32_t c) { return c == '/' || (windows && c == '\\'); }
// Lexical clean in the manner of Go's filepath.Clean: repeated separators, "." and ".."
// elements removed; "" becomes ".".
std::string cleanPath(std::string_view p);
// Joins the non-empty elements with the separator and cleans the result.
std::string joinPath(std::string_view a, std::string_view b);
std::string joinPath(std::string_view a, std::string_view b, std::string_view c);
// The last element (trailing separators ignored), and everything before it.
std::string baseName(std::string_view p);
std::string dirName(std::string_view p);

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

// open(2) over a UTF-8 path on every system (wide on Windows, binary, never inherited by
// children); -1 with errno set on failure.
int openFile(const std::string& p, int flags, int mode);
// Writes all n bytes to fd, again after an interrupted or partial write; false with errno set
// on failure. Safe in a signal handler on POSIX: it allocates and locks nothing.
bool writeAll(int fd, const void* data, size_t n);
// Opens a file for appending, creating it with `mode` when missing; only a regular file
// (links followed): a FIFO, a device or a folder gives -1 with errno EINVAL, never a wait.
int openAppend(const std::string& p, int mode);
// Pushes a file's data to the disk; false on failure with errno set.
bool syncFile(int fd);

// p made absolute against the working folder, cleaned; "" is the working folder. p cleaned
// when the working folder is unknown.
std::string absolutePath(const std::string& p);

// Whole-file helpers.
#include "base/error.h"
// What a read of outside data takes at most, unless told otherwise.
inline constexpr size_t kReadLimit = 16u << 20;
// Reads a regular file (links followed) of at most `limit` bytes. A FIFO, a device or a
// folder is refused without being waited on ("not a regular file"), a longer file too
// ("larger than N bytes"); other failures carry the system's text (ENOENT when missing).
Result<std::string> readFile(const std::string& p, size_t limit = kReadLimit);
// Writes `data` to a unique temporary file beside `path`, pushes it to the disk (`mode`
// whatever the umask), then renames it over `path`: a reader sees the old file whole or the
// new one, and whatever else was there (a FIFO, a link) is replaced, never opened.
Status replaceFile(const std::string& path, std::string_view data, unsigned mode = 0644);
// Creates the folder with its parents (mode 0755 for new ones).
Status makeDirs(const std::string& p, unsigned mode = 0755);
// Names inside a folder (one level, sorted by name); entries read before an error stay.
std::vector<std::string> listDir(const std::string& p);
