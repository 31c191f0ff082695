// Portable mode's folder, and the saved paths relative to it.
#include "base/portable.h"

#include <fcntl.h>

#include <cctype>
#include <cerrno>
#include <random>

#include "base/fs.h"
#include "base/os.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

// Decides where the launcher keeps its files and builds, and turns paths under a base folder into
// relative text and back. The portable folder, found from the program's own path, is tried first
// for both the settings and the build root, with the user's folders as the fallback. storedPath
// and loadedPath are a pair: what the first shortens against a base, the second joins back onto
// it.
std::string portableDirOf(const std::string& programDir) {
  if (programDir.empty()) return "";
  std::error_code ec;
  bool regular = std::filesystem::is_regular_file(nativePath(joinPath(programDir, "portable.txt")), ec);
  return regular && !ec ? cleanPath(programDir) : "";
}

const std::string& portableDir() {
  // The static is filled on the first call, so a portable.txt added or removed later goes
  // unnoticed until the program restarts.
  static const std::string dir = [] {
    std::string self = selfPath();
    return self.empty() ? std::string() : portableDirOf(dirName(self));
  }();
  return dir;
}

std::string launcherDir() {
  if (const std::string& p = portableDir(); !p.empty()) return joinPath(p, "config");
  std::string c = configDir();
  return c.empty() ? "" : joinPath(c, "corvane-launcher");
}

std::string defaultBuildRoot() {
  const std::string& p = portableDir();
  return joinPath(p.empty() ? home() : p, "corvane");
}

// Windows' names are the same in any case.
static bool samePrefix(const std::string& a, const std::string& b, osStyle style) {
  if (a.size() < b.size()) return false;
  for (size_t i = 0; i < b.size(); i++) {
    char x = a[i], y = b[i];
    if (style == osStyle::windows) {
      x = char(std::tolower(static_cast<unsigned char>(x)));
      y = char(std::tolower(static_cast<unsigned char>(y)));
    }
    if (x != y) return false;
  }
  return true;
}

std::string storedPath(const std::string& base, const std::string& path, osStyle style) {
  if (base.empty() || path.empty()) return path;
  std::string b = cleanPath(base, style), p = cleanPath(path, style);
  // The base itself is saved as ".", because an empty text would come back from loadedPath still
  // empty.
  if (p.size() == b.size() && samePrefix(p, b, style)) return ".";
  // The separator keeps a sibling from matching: base "/a/b" becomes "/a/b/", so "/a/bc" stays
  // whole while "/a/b/c" is saved as "c".
  if (!b.empty() && !isSep(b.back(), style)) b += pathSep(style);
  if (p.size() > b.size() && samePrefix(p, b, style)) return p.substr(b.size());
  return path;
}

static bool absolute(const std::string& p, osStyle style) {
  if (!p.empty() && isSep(p[0], style)) return true;
  // On Windows a letter and a colon are enough, so "C:x" is also left as it is, not joined to the
  // base.
  return style == osStyle::windows && p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
}

std::string loadedPath(const std::string& base, const std::string& stored, osStyle style) {
  if (base.empty() || stored.empty() || absolute(stored, style)) return stored;
  return joinPath(base, stored, style);
}

bool folderWritable(const std::string& dir) {
  // A name of its own, made only if new: nothing already there is opened (a FIFO would block
  // the open).
  std::string probe = joinPath(dir, ".corvane-write-probe-" + std::to_string(std::random_device{}()));
  int fd = openFile(probe, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return errno == EEXIST;
#if defined(_WIN32)
  _close(fd);
#else
  ::close(fd);
#endif
  std::error_code ec;
  std::filesystem::remove(nativePath(probe), ec);
  return true;
}
