// The POSIX and Windows forms of the raw file calls, each system's in one block below; the
// calls built on them are written once, after both.
#include "base/file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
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
#include "base/text.h"

namespace {
#if defined(_WIN32)
using statBuf = struct _stat64;
int statPath(const std::string& p, statBuf& sb) { return _wstat64(widen(p).c_str(), &sb); }
int statFd(int fd, statBuf& sb) { return _fstat64(fd, &sb); }
// Windows follows no link of its own accord in these calls.
int statLink(const std::string& p, statBuf& sb) { return statPath(p, sb); }
bool linkMode(const statBuf&) { return false; }
bool regular(const statBuf& sb) { return (sb.st_mode & _S_IFMT) == _S_IFREG; }
bool folderMode(const statBuf& sb) { return (sb.st_mode & _S_IFMT) == _S_IFDIR; }
long long readSome(int fd, char* buf, size_t n) { return _read(fd, buf, unsigned(n)); }
// The C runtime knows only a read-only file and one that may be written.
int permissions(unsigned mode) { return (mode & 0200) ? (_S_IREAD | _S_IWRITE) : _S_IREAD; }
// What POSIX adds to an open that Windows has no form for.
constexpr int noFollow = 0, noWait = 0, noTerminal = 0;
#else
using statBuf = struct stat;
int statPath(const std::string& p, statBuf& sb) { return ::stat(p.c_str(), &sb); }
int statFd(int fd, statBuf& sb) { return ::fstat(fd, &sb); }
int statLink(const std::string& p, statBuf& sb) { return ::lstat(p.c_str(), &sb); }
bool linkMode(const statBuf& sb) { return S_ISLNK(sb.st_mode); }
bool regular(const statBuf& sb) { return S_ISREG(sb.st_mode); }
bool folderMode(const statBuf& sb) { return S_ISDIR(sb.st_mode); }
long long readSome(int fd, char* buf, size_t n) { return ::read(fd, buf, n); }
// A FIFO opens at once instead of waiting for the other end; a terminal never becomes ours.
constexpr int noFollow = O_NOFOLLOW, noWait = O_NONBLOCK, noTerminal = O_NOCTTY;
#endif
}  // namespace

#if defined(_WIN32)
int openFile(const std::string& p, int flags, int mode) {
  return _wopen(widen(p).c_str(), flags | _O_BINARY | _O_NOINHERIT, permissions(unsigned(mode)));
}

namespace {
long long writeSome(int fd, const char* p, size_t n) {
  return _write(fd, p, n > (1u << 30) ? (1u << 30) : unsigned(n));
}
}  // namespace

bool syncFile(int fd) { return _commit(fd) == 0; }

namespace {
// The C runtime's O_APPEND seeks to the end, then writes: a writer between the two is
// written over. A handle for appending alone has Windows put each write at the end.
int openForAppending(const std::string& p, int mode, links) {
  HANDLE h = CreateFileW(widen(p).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         (mode & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    return -1;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) CloseHandle(h);
  return fd;
}
std::FILE* streamOf(int fd) { return _fdopen(fd, "w+b"); }
}  // namespace

namespace osfile {
int close(int fd) { return _close(fd); }
int chmod(const std::string& p, unsigned mode) { return _wchmod(widen(p).c_str(), permissions(mode)); }
int mkdir(const std::string& p, unsigned) { return _wmkdir(widen(p).c_str()); }
int unlink(const std::string& p) { return _wunlink(widen(p).c_str()); }
bool isOdd(const std::string&) { return false; }
std::FILE* openRead(const std::string& p) { return _wfopen(widen(p).c_str(), L"rbN"); }
}  // namespace osfile
#else
int openFile(const std::string& p, int flags, int mode) { return ::open(p.c_str(), flags | O_CLOEXEC, mode); }

namespace {
long long writeSome(int fd, const char* p, size_t n) { return ::write(fd, p, n); }
}  // namespace

bool syncFile(int fd) { return ::fsync(fd) == 0; }

namespace {
int openForAppending(const std::string& p, int mode, links l) {
  int fd = openFile(p, O_WRONLY | O_APPEND | O_CREAT | noWait | noTerminal | (l == links::refuse ? noFollow : 0), mode);
  // Only a regular file gets this far, where waiting is no matter.
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}
std::FILE* streamOf(int fd) { return ::fdopen(fd, "w+"); }
}  // namespace

namespace osfile {
int close(int fd) { return ::close(fd); }
int chmod(const std::string& p, unsigned mode) { return ::chmod(p.c_str(), mode); }
int mkdir(const std::string& p, unsigned mode) { return ::mkdir(p.c_str(), mode); }
int unlink(const std::string& p) { return ::unlink(p.c_str()); }
bool isOdd(const std::string& p) {
  struct stat sb;
  return ::lstat(p.c_str(), &sb) == 0 && !S_ISREG(sb.st_mode) && !S_ISDIR(sb.st_mode);
}
std::FILE* openRead(const std::string& p) { return std::fopen(p.c_str(), "rbe"); }
}  // namespace osfile
#endif

// Safe in a signal handler on POSIX: it allocates and locks nothing.
bool writeAll(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    long long w = writeSome(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w == 0) errno = EIO;
    if (w <= 0) return false;
    p += w, n -= size_t(w);
  }
  return true;
}

namespace {
// A descriptor given back only when it names a regular file; closed otherwise (errno EINVAL).
int onlyRegular(int fd) {
  if (fd < 0) return -1;
  statBuf sb;
  if (statFd(fd, sb) == 0 && regular(sb)) return fd;
  osfile::close(fd);
  errno = EINVAL;
  return -1;
}
}  // namespace

int openAppend(const std::string& p, int mode, links l) {
  // Asked before opening, so a device is never opened at all; asked again of what was opened,
  // in case the name changed hands in between.
  statBuf sb;
  if ((l == links::follow ? statPath(p, sb) : statLink(p, sb)) == 0 && !regular(sb)) {
    errno = folderMode(sb) ? EISDIR : linkMode(sb) ? ELOOP : EINVAL;
    return -1;
  }
  return onlyRegular(openForAppending(p, mode, l));
}

namespace osfile {

int create(const std::string& p, unsigned mode) {
  // Never waits (a FIFO put back in between fails to open) and never writes through a link.
  if (isOdd(p)) unlink(p);
  int fd;
  do fd = openFile(p, O_WRONLY | O_CREAT | O_TRUNC | noFollow | noWait | noTerminal, int(mode));
  while (fd < 0 && errno == EINTR);
  fd = onlyRegular(fd);
  if (fd < 0 && errno == EINVAL) errno = EEXIST;
  return fd;
}

std::tm localTime(std::time_t t) {
  std::tm out{};
#if defined(_WIN32)
  localtime_s(&out, &t);
#else
  localtime_r(&t, &out);
#endif
  return out;
}

int isFolder(const std::string& p) {
  statBuf sb;
  if (statPath(p, sb) != 0) return -1;
  return folderMode(sb) ? 1 : 0;
}

std::FILE* createLog(const std::string& p) {
  // O_EXCL never follows a link nor opens a FIFO: anything there already is EEXIST.
  int fd = openFile(p, O_RDWR | O_CREAT | O_EXCL | noTerminal, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = streamOf(fd);
  if (!f) close(fd);
  return f;
}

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
    int fd = openFile(p, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      path = p;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace osfile

Result<std::string> readFile(const std::string& p, size_t limit) {
  // Asked before opening, so a device is never opened at all; asked again of what was
  // opened, in case the name changed hands in between.
  statBuf sb;
  if (statPath(p, sb) != 0) return fail(sysError(errno));
  if (!regular(sb)) return fail("not a regular file");
  int fd = openFile(p, O_RDONLY | noWait | noTerminal, 0);
  if (fd < 0) return fail(sysError(errno));
  struct closer {
    int fd;
    ~closer() { osfile::close(fd); }
  } c{fd};
  if (statFd(fd, sb) != 0) return fail(sysError(errno));
  if (!regular(sb)) return fail("not a regular file");
  std::string tooLong = "larger than " + std::to_string(limit) + " bytes";
  if (sb.st_size < 0 || static_cast<unsigned long long>(sb.st_size) > limit) return fail(tooLong);
  std::string out(static_cast<size_t>(sb.st_size), '\0');
  size_t got = 0;
  // The size told is only a first guess: the file may grow or shrink while it is read.
  for (;;) {
    if (got == out.size()) {
      if (out.size() > limit) return fail(tooLong);
      out.resize(std::min(limit + 1, std::max<size_t>(out.size() * 2, 4096)));
    }
    long long n = readSome(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(sysError(errno));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got > limit) return fail(tooLong);
  out.resize(got);
  return out;
}

static void removeQuiet(const std::string& p) {
  std::error_code ec;
  std::filesystem::remove(nativePath(p), ec);
}

Status replaceFile(const std::string& path, std::string_view data, unsigned mode) {
  return replaceFileWith(
      path, [&](int fd) { return writeAll(fd, data.data(), data.size()); }, mode);
}

Status replaceFileWith(const std::string& path, const std::function<bool(int fd)>& write, unsigned mode) {
  // A unique temporary name beside the file, so the rename replaces it in one step.
  std::random_device rd;
  std::string tmp = path + format(".%08x.tmp", static_cast<unsigned>(rd()));
  int fd = openFile(tmp, O_WRONLY | O_CREAT | O_EXCL | O_TRUNC, 0644);
  if (fd < 0) return fail(sysError(errno));
  if (!write(fd)) {
    int e = errno;
    osfile::close(fd);
    removeQuiet(tmp);
    return fail(sysError(e));
  }
#if !defined(_WIN32)
  ::fchmod(fd, mode);  // whatever the umask, as the files it replaces are
#else
  (void)mode;
#endif
  if (!syncFile(fd)) {
    int e = errno;
    osfile::close(fd);
    removeQuiet(tmp);
    return fail(sysError(e));
  }
  if (osfile::close(fd) != 0) {
    int e = errno;
    removeQuiet(tmp);
    return fail(sysError(e));
  }
  std::error_code ec;
  std::filesystem::rename(nativePath(tmp), nativePath(path), ec);  // replaces an existing file on every system
  if (ec) {
    removeQuiet(tmp);
    return fail(Error(ec.message(), ec));
  }
  return {};
}
