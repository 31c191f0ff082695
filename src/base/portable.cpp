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

std::string portableDirOf(const std::string& programDir) {
  if (programDir.empty()) return "";
  std::error_code ec;
  bool regular = std::filesystem::is_regular_file(nativePath(joinPath(programDir, "portable.txt")), ec);
  return regular && !ec ? cleanPath(programDir) : "";
}

const std::string& portableDir() {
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
static bool samePrefix(const std::string& a, const std::string& b) {
  if (a.size() < b.size()) return false;
  for (size_t i = 0; i < b.size(); i++) {
    char x = a[i], y = b[i];
    if (windows) {
      x = char(std::tolower(static_cast<unsigned char>(x)));
      y = char(std::tolower(static_cast<unsigned char>(y)));
    }
    if (x != y) return false;
  }
  return true;
}

std::string storedPath(const std::string& base, const std::string& path) {
  if (base.empty() || path.empty()) return path;
  std::string b = cleanPath(base), p = cleanPath(path);
  if (p.size() == b.size() && samePrefix(p, b)) return ".";
  if (!b.empty() && !isSep(b.back())) b += pathSep();
  if (p.size() > b.size() && samePrefix(p, b)) return p.substr(b.size());
  return path;
}

static bool absolute(const std::string& p) {
  if (!p.empty() && isSep(p[0])) return true;
  return windows && p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
}

std::string loadedPath(const std::string& base, const std::string& stored) {
  if (base.empty() || stored.empty() || absolute(stored)) return stored;
  return joinPath(base, stored);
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
