// The raw file calls of every layer, with UTF-8 paths on POSIX and on Windows (widened there,
// so names outside the ANSI code page work). A descriptor is never inherited by children, so
// a setup started later holds none of them. Failures return -1 (or null) with errno set; only
// the whole-file helpers at the end form an error's text.
#pragma once
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/owner.h"

// open(2) over a UTF-8 path on every system (binary on Windows); -1 with errno set.
int openFile(const std::string& p, int flags, int mode);
// Writes all n bytes to fd, again after an interrupted or partial write; false with errno set
// on failure. Safe in a signal handler on POSIX: it allocates and locks nothing.
bool writeAll(int fd, const void* data, size_t n);
// Pushes a file's data to the disk; false on failure with errno set.
bool syncFile(int fd);

// Whether a call follows a symbolic link at the path, or refuses it (ELOOP on POSIX).
enum class links { follow, refuse };
// Opens a file for appending, creating it with `mode` when missing. Only a regular file: a
// folder gives EISDIR, a FIFO or a device EINVAL, never a wait. On Windows each write lands at
// the end even with other writers (the handle may append and nothing else).
int openAppend(const std::string& p, int mode, links l = links::follow);

// The calls named as the system's own (close, mkdir, unlink, ...).
namespace osfile {

// Write-only, created with `mode` (before the umask) or emptied. Whatever isOdd there is
// replaced first: nothing waits on a FIFO or writes through a link.
int create(const std::string& p, unsigned mode);
// True when p is there but is neither a regular file nor a folder (a FIFO, a socket, a
// device, a symbolic link), looked at without following a link; false on Windows.
bool isOdd(const std::string& p);
// A new file "<folder>/<prefix>XXXXXX<suffix>", read and write, made exclusively; its path
// goes to `path`.
int createUnique(const std::string& folder, const std::string& prefix, const std::string& suffix, std::string& path);
int close(int fd);
int chmod(const std::string& p, unsigned mode);
int mkdir(const std::string& p, unsigned mode);
int unlink(const std::string& p);
// 1 a folder, 0 something else, -1 nothing there (errno set).
int isFolder(const std::string& p);
// Read-only, binary.
std::FILE* openRead(const std::string& p);
// The size of a regular file; -1 for anything else or nothing there.
long long regularSize(const std::string& p);
// A new file, read and write, 0666 before the umask; null (errno EEXIST) when anything at all
// is at `p` already.
std::FILE* createLog(const std::string& p);
std::tm localTime(std::time_t t);

}  // namespace osfile

// A descriptor with one owner (see base/owner.h); -1, or any negative, is none.
struct fdTraits {
  using type = int;
  static constexpr int closed = 0;  // close()'s answer when none was held
  static int none() { return -1; }
  static bool held(int fd) { return fd >= 0; }
  static int close(int fd) { return osfile::close(fd); }
};
using unique_fd = unique_owner<fdTraits>;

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
// The same with the data written by `write` to the temporary file's descriptor (false with
// errno set when it failed), for a text too large to hold whole.
Status replaceFileWith(const std::string& path, const std::function<bool(int fd)>& write, unsigned mode = 0644);
