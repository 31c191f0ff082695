// POSIX and Windows forms of the raw file calls of src/pipeline. Windows paths are widened from
// UTF-8 so names outside the ANSI code page work; handles are never inheritable, so a setup
// started later holds none of them.
#include "pipeline/file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <random>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>

#include "base/wide.h"
#else
#include <unistd.h>
#endif

#include "base/fs.h"

namespace osfile {

#if defined(_WIN32)
int create(const std::string& p, unsigned mode) {
  int perm = (mode & 0200) ? (_S_IREAD | _S_IWRITE) : _S_IREAD;
  return _wopen(widen(p).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, perm);
}
static int createExcl(const std::string& p) {
  return _wopen(widen(p).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
int close(int fd) { return _close(fd); }
int chmod(const std::string& p, unsigned mode) {
  return _wchmod(widen(p).c_str(), (mode & 0200) ? (_S_IREAD | _S_IWRITE) : _S_IREAD);
}
int mkdir(const std::string& p, unsigned) { return _wmkdir(widen(p).c_str()); }
int unlink(const std::string& p) { return _wunlink(widen(p).c_str()); }
bool isOdd(const std::string&) { return false; }
int isFolder(const std::string& p) {
  struct _stat64 sb;
  if (_wstat64(widen(p).c_str(), &sb) != 0) return -1;
  return (sb.st_mode & _S_IFDIR) ? 1 : 0;
}
std::FILE* createLog(const std::string& p) {
  int fd = _wopen(widen(p).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, "w+b");
  if (!f) _close(fd);
  return f;
}
std::FILE* openRead(const std::string& p) { return _wfopen(widen(p).c_str(), L"rbN"); }
int openAppend(const std::string& p) {
  if (isFolder(p) == 1) return errno = EISDIR, -1;
  return _wopen(widen(p).c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
std::tm localTime(std::time_t t) {
  std::tm out{};
  localtime_s(&out, &t);
  return out;
}
#else
bool isOdd(const std::string& p) {
  struct stat sb;
  return ::lstat(p.c_str(), &sb) == 0 && !S_ISREG(sb.st_mode) && !S_ISDIR(sb.st_mode);
}
// Never waits (a FIFO put back in between fails to open) and never writes through a link.
static int openReplacing(const std::string& p, int flags, unsigned mode) {
  if (isOdd(p)) ::unlink(p.c_str());
  int fd;
  do fd = ::open(p.c_str(), flags | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat sb;
  if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
    ::close(fd);
    errno = EEXIST;
    return -1;
  }
  return fd;
}
int create(const std::string& p, unsigned mode) { return openReplacing(p, O_WRONLY, mode); }
static int createExcl(const std::string& p) { return ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600); }
int close(int fd) { return ::close(fd); }
int chmod(const std::string& p, unsigned mode) { return ::chmod(p.c_str(), mode); }
int mkdir(const std::string& p, unsigned mode) { return ::mkdir(p.c_str(), mode); }
int unlink(const std::string& p) { return ::unlink(p.c_str()); }
int isFolder(const std::string& p) {
  struct stat sb;
  if (::stat(p.c_str(), &sb) != 0) return -1;
  return S_ISDIR(sb.st_mode) ? 1 : 0;
}
std::FILE* openRead(const std::string& p) { return std::fopen(p.c_str(), "rbe"); }
int openAppend(const std::string& p) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0644);
  if (fd < 0) return -1;
  struct stat sb;
  if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
    ::close(fd);
    return errno = EINVAL, -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}
std::FILE* createLog(const std::string& p) {
  // O_EXCL never follows a link nor opens a FIFO: anything there already is EEXIST.
  int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "w+");
  if (!f) ::close(fd);
  return f;
}
std::tm localTime(std::time_t t) {
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}
#endif

long long regularSize(const std::string& p) {
  std::error_code ec;
  auto path = nativePath(p);
  auto st = std::filesystem::symlink_status(path, ec);
  if (ec || !std::filesystem::is_regular_file(st)) return -1;
  auto n = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<long long>(n);
}

int createUnique(const std::string& folder, const std::string& prefix, const std::string& suffix, std::string& path) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::mt19937_64 gen((uint64_t(rd()) << 32) ^ rd());
  std::string sep = folder.empty() || folder.back() == '/' || folder.back() == '\\' ? "" : "/";
#if defined(_WIN32)
  if (!sep.empty()) sep = "\\";
#endif
  for (int attempt = 0; attempt < 100; attempt++) {
    std::string name = prefix;
    for (int i = 0; i < 10; i++) name += letters[gen() % 36];
    std::string p = folder + sep + name + suffix;
    int fd = createExcl(p);
    if (fd >= 0) {
      path = p;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace osfile
