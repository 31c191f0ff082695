// Paths as UTF-8 text, cleaned lexically; the few file questions are asked through
// std::filesystem with error codes, so none of them throws.
#include "base/fs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "base/os.h"
#include "base/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#include <windows.h>

#include "base/wide.h"
#else
#include <unistd.h>
#endif

namespace fsys = std::filesystem;

char pathSep() { return windows ? '\\' : '/'; }

std::string selfPath() {
#if defined(_WIN32)
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
  buf.resize(n < buf.size() ? n : 0);
  return narrow(buf);
#else
  std::error_code ec;
  auto p = fsys::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
#endif
}


// On Windows a leading "C:" (or a UNC "\\host\share") is kept aside as the volume.
static size_t volumeLen(std::string_view p) {
  if (!windows) return 0;
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) return 2;
  if (p.size() >= 2 && isSep(p[0]) && isSep(p[1])) {
    size_t i = 2;
    while (i < p.size() && !isSep(p[i])) i++;  // host
    if (i < p.size()) {
      i++;
      while (i < p.size() && !isSep(p[i])) i++;  // share
    }
    return i;
  }
  return 0;
}

std::string cleanPath(std::string_view path) {
  const char sep = pathSep();
  size_t vl = volumeLen(path);
  std::string vol(path.substr(0, vl));
  if (windows) std::replace(vol.begin(), vol.end(), '/', '\\');
  std::string_view p = path.substr(vl);
  if (p.empty()) return vol.empty() ? "." : (vl > 2 ? vol : vol + ".");
  bool rooted = isSep(p[0]);
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && isSep(p[i])) i++;
    size_t j = i;
    while (j < p.size() && !isSep(p[j])) j++;
    std::string_view el = p.substr(i, j - i);
    i = j;
    if (el.empty() || el == ".") continue;
    if (el == "..") {
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!rooted) parts.push_back(el);
      continue;
    }
    parts.push_back(el);
  }
  std::string out = vol;
  if (rooted) out += sep;
  for (size_t k = 0; k < parts.size(); k++) {
    if (k) out += sep;
    out += parts[k];
  }
  if (out.empty()) return ".";
  if (out == vol && !rooted) out += ".";
  return out;
}

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return b.empty() ? "" : cleanPath(b);
  if (b.empty()) return cleanPath(a);
  std::string s(a);
  s += pathSep();
  s += b;
  return cleanPath(s);
}

std::string joinPath(std::string_view a, std::string_view b, std::string_view c) {
  return joinPath(joinPath(a, b), c);
}

std::string baseName(std::string_view p) {
  while (!p.empty() && isSep(p.back())) p.remove_suffix(1);
  if (p.empty()) return std::string(1, pathSep());
  size_t i = p.size();
  while (i > 0 && !isSep(p[i - 1])) i--;
  return std::string(p.substr(i));
}

std::string dirName(std::string_view p) {
  size_t i = p.size();
  while (i > volumeLen(p) && !isSep(p[i - 1])) i--;
  return cleanPath(p.substr(0, i));
}

fsys::path nativePath(const std::string& p) {
  return fsys::path(std::u8string(reinterpret_cast<const char8_t*>(p.data()), p.size()));
}

bool isDir(const std::string& p) {
  if (p.empty()) return false;
  std::error_code ec;
  return fsys::is_directory(nativePath(p), ec);
}

bool fileExists(const std::string& p) {
  if (p.empty()) return false;
  std::error_code ec;
  auto st = fsys::status(nativePath(p), ec);
  return !ec && fsys::exists(st) && !fsys::is_directory(st);
}

std::string envVar(const char* name) {
#if defined(_WIN32)
  const wchar_t* v = _wgetenv(widen(name).c_str());
  return v ? narrow(v) : std::string();
#else
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
#endif
}

int openFile(const std::string& p, int flags, int mode) {
#if defined(_WIN32)
  return _wopen(widen(p).c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
#else
  return ::open(p.c_str(), flags | O_CLOEXEC, mode);
#endif
}

bool writeAll(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
#if defined(_WIN32)
    int w = _write(fd, p, n > (1u << 30) ? (1u << 30) : unsigned(n));
#else
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
#endif
    if (w == 0) errno = EIO;
    if (w <= 0) return false;
    p += w, n -= size_t(w);
  }
  return true;
}

bool syncFile(int fd) {
#if defined(_WIN32)
  return _commit(fd) == 0;
#else
  return ::fsync(fd) == 0;
#endif
}

std::string home() {
  std::string h = envVar(windows ? "USERPROFILE" : "HOME");
  return h.empty() ? "." : h;
}

std::string configDir() {
#if defined(_WIN32)
  return envVar("APPDATA");
#elif defined(__APPLE__)
  std::string h = envVar("HOME");
  return h.empty() ? "" : h + "/Library/Application Support";
#else
  std::string x = envVar("XDG_CONFIG_HOME");
  if (!x.empty() && x[0] == '/') return x;
  std::string h = envVar("HOME");
  return h.empty() ? "" : h + "/.config";
#endif
}

std::string tempDir() {
  std::error_code ec;
  auto t = fsys::temp_directory_path(ec);
  if (ec) return windows ? "C:\\Windows\\Temp" : "/tmp";
  auto s = t.u8string();
  std::string out(s.begin(), s.end());
  while (out.size() > 1 && isSep(out.back())) out.pop_back();
  return out;
}

std::string absolutePath(const std::string& p) {
  std::error_code ec;
  auto abs = fsys::absolute(nativePath(p.empty() ? "." : p), ec);
  if (ec) return cleanPath(p);
  auto u = abs.u8string();
  return cleanPath(std::string(u.begin(), u.end()));
}

#if defined(_WIN32)
using statBuf = struct _stat64;
static int statPath(const std::string& p, statBuf& sb) { return _wstat64(widen(p).c_str(), &sb); }
static int statFd(int fd, statBuf& sb) { return _fstat64(fd, &sb); }
static bool regular(const statBuf& sb) { return (sb.st_mode & _S_IFMT) == _S_IFREG; }
static long long readSome(int fd, char* buf, size_t n) { return _read(fd, buf, unsigned(n)); }
static void closeFd(int fd) { _close(fd); }
constexpr int readFlags = _O_RDONLY;
#else
using statBuf = struct stat;
static int statPath(const std::string& p, statBuf& sb) { return ::stat(p.c_str(), &sb); }
static int statFd(int fd, statBuf& sb) { return ::fstat(fd, &sb); }
static bool regular(const statBuf& sb) { return S_ISREG(sb.st_mode); }
static long long readSome(int fd, char* buf, size_t n) { return ::read(fd, buf, n); }
static void closeFd(int fd) { ::close(fd); }
// A FIFO opens at once instead of waiting for a writer; a terminal never becomes ours.
constexpr int readFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
constexpr int appendFlags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY;
#endif

#if defined(_WIN32)
// The C runtime's O_APPEND seeks to the end, then writes: a writer between the two is
// written over. A handle for appending alone has Windows put each write at the end.
static int openForAppending(const std::string& p, int mode) {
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
#else
static int openForAppending(const std::string& p, int mode) { return openFile(p, appendFlags, mode); }
#endif

int openAppend(const std::string& p, int mode) {
  statBuf sb;
  if (statPath(p, sb) == 0 && !regular(sb)) {
    errno = EINVAL;
    return -1;
  }
  int fd = openForAppending(p, mode);
  if (fd < 0) return -1;
  if (statFd(fd, sb) != 0 || !regular(sb)) {
    closeFd(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

Result<std::string> readFile(const std::string& p, size_t limit) {
  // Asked before opening, so a device is never opened at all; asked again of what was
  // opened, in case the name changed hands in between.
  statBuf sb;
  if (statPath(p, sb) != 0) return fail(sysError(errno));
  if (!regular(sb)) return fail("not a regular file");
  int fd = openFile(p, readFlags, 0);
  if (fd < 0) return fail(sysError(errno));
  struct closer {
    int fd;
    ~closer() { closeFd(fd); }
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

Status makeDirs(const std::string& p, unsigned mode) {
  std::error_code ec;
  auto path = nativePath(p);
  if (fsys::is_directory(path, ec)) return {};
  // Create each missing parent ourselves so new folders get `mode`.
  std::vector<fsys::path> missing;
  for (auto q = path; !q.empty() && !fsys::exists(q, ec); q = q.parent_path()) {
    missing.push_back(q);
    if (q == q.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!fsys::create_directory(*it, ec) && ec) return fail(Error(ec.message(), ec));
    fsys::permissions(*it, static_cast<fsys::perms>(mode), ec);
  }
  if (!fsys::is_directory(path, ec))
    return fail(ec ? Error(ec.message(), ec) : Error("not a folder", std::make_error_code(std::errc::not_a_directory)));
  return {};
}

std::vector<std::string> listDir(const std::string& p) {
  std::vector<std::string> names;
  std::error_code ec;
  fsys::directory_iterator it(nativePath(p), ec), end;
  while (!ec && it != end) {
    auto s = it->path().filename().u8string();
    names.emplace_back(s.begin(), s.end());
    it.increment(ec);
  }
  std::sort(names.begin(), names.end());
  return names;
}

static void removeQuiet(const std::string& p) {
  std::error_code ec;
  fsys::remove(nativePath(p), ec);
}

Status replaceFile(const std::string& path, std::string_view data, unsigned mode) {
  // A unique temporary name beside the file, so the rename replaces it in one step.
  std::random_device rd;
  std::string tmp = path + format(".%08x.tmp", static_cast<unsigned>(rd()));
  int fd = openFile(tmp, O_WRONLY | O_CREAT | O_EXCL | O_TRUNC, 0644);
  if (fd < 0) return fail(sysError(errno));
  if (!writeAll(fd, data.data(), data.size())) {
    int e = errno;
    ::close(fd);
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
    ::close(fd);
    removeQuiet(tmp);
    return fail(sysError(e));
  }
  if (::close(fd) != 0) {
    int e = errno;
    removeQuiet(tmp);
    return fail(sysError(e));
  }
  std::error_code ec;
  fsys::rename(nativePath(tmp), nativePath(path), ec);  // replaces an existing file on every system
  if (ec) {
    removeQuiet(tmp);
    return fail(Error(ec.message(), ec));
  }
  return {};
}
