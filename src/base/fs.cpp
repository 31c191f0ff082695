// Paths as UTF-8 text, cleaned lexically; the few file questions are asked through
// std::filesystem with error codes, so none of them throws.
#include "base/fs.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "base/os.h"

#if defined(_WIN32)
#include <windows.h>

#include "base/wide.h"
#endif

namespace fsys = std::filesystem;

// Handles a path in two ways: as text cut at separators, without touching the disk, and as a
// question put to the system. cleanPath is the centre of the text side: dirName, absolutePath and
// the joins of non-empty elements end in it, and osStyle picks its separators and volume rules.
// The system side turns UTF-8 into a native path through nativePath and answers failure with
// false, an empty result or a fallback; only makeDirs reports an error. No state is kept between
// calls, so they may come in any order.
char pathSep(osStyle style) { return style == osStyle::windows ? '\\' : '/'; }

std::string selfPath() {
#if defined(_WIN32)
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
  // GetModuleFileNameW returns 0 on failure and the full buffer size when it had to cut the path;
  // both become an empty string rather than a wrong path.
  buf.resize(n < buf.size() ? n : 0);
  return narrow(buf);
#else
  std::error_code ec;
  auto p = fsys::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
#endif
}

// On Windows a leading "C:" (or a UNC "\\host\share") is kept aside as the volume.
static size_t volumeLen(std::string_view p, osStyle style) {
  if (style != osStyle::windows) return 0;
  // The cast matters: isalpha is undefined for a negative char, which a UTF-8 byte can be.
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) return 2;
  if (p.size() >= 2 && isSep(p[0], style) && isSep(p[1], style)) {
    // The separator after the share is left out of the volume, so the rest still counts as rooted:
    // for "\\host\share\x" the result is 12 and "\x" remains.
    size_t i = 2;
    while (i < p.size() && !isSep(p[i], style)) i++;  // host
    if (i < p.size()) {
      i++;
      while (i < p.size() && !isSep(p[i], style)) i++;  // share
    }
    return i;
  }
  return 0;
}

std::string cleanPath(std::string_view path, osStyle style) {
  const char sep = pathSep(style);
  size_t vl = volumeLen(path, style);
  std::string vol(path.substr(0, vl));
  std::replace(vol.begin(), vol.end(), '/', sep);
  std::string_view p = path.substr(vl);
  // With nothing after it, a drive gets a dot ("C:" becomes "C:.", the current folder of that
  // drive), while a UNC volume, longer than 2, stands by itself.
  if (p.empty()) return vol.empty() ? "." : (vl > 2 ? vol : vol + ".");
  bool rooted = isSep(p[0], style);
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && isSep(p[i], style)) i++;
    size_t j = i;
    while (j < p.size() && !isSep(p[j], style)) j++;
    std::string_view el = p.substr(i, j - i);
    i = j;
    if (el.empty() || el == ".") continue;
    if (el == "..") {
      // A ".." removes the element before it; with none left it is dropped at a root and kept in a
      // relative path. So "/../x" gives "/x", "a/../../x" gives "../x".
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!rooted)
        parts.push_back(el);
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
  // Elements that cancel out after a drive leave the bare volume: "C:a\.." ends as "C:.".
  if (out == vol && !rooted) out += ".";
  return out;
}

std::string joinPath(std::string_view a, std::string_view b, osStyle style) {
  if (a.empty()) return b.empty() ? "" : cleanPath(b, style);
  if (b.empty()) return cleanPath(a, style);
  // A rooted second element does not replace the first: "a" and "/b" become "a//b", cleaned to
  // "a/b".
  std::string s(a);
  s += pathSep(style);
  s += b;
  return cleanPath(s, style);
}

std::string joinPath(std::string_view a, std::string_view b, std::string_view c, osStyle style) {
  return joinPath(joinPath(a, b, style), c, style);
}

// Both "" and a path of separators alone give one separator; "/a/b/" gives "b".
std::string baseName(std::string_view p, osStyle style) {
  while (!p.empty() && isSep(p.back(), style)) p.remove_suffix(1);
  if (p.empty()) return std::string(1, pathSep(style));
  size_t i = p.size();
  while (i > 0 && !isSep(p[i - 1], style)) i--;
  return std::string(p.substr(i));
}

std::string dirName(std::string_view p, osStyle style) {
  // The cut comes after the last separator, so "/a/b" gives "/a", "b" gives "." and "/a/b/" gives
  // "/a/b". The scan stops at the volume, which stays whole.
  size_t i = p.size();
  while (i > volumeLen(p, style) && !isSep(p[i - 1], style)) i--;
  return cleanPath(p.substr(0, i), style);
}

fsys::path nativePath(const std::string& p) {
  // The char8_t type tells the library the bytes are UTF-8; from a plain char string Windows would
  // read them in the ANSI code page.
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
  // Whatever is no folder counts, a device or a FIFO included; a link whose target is gone does
  // not.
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
  // A relative XDG_CONFIG_HOME is passed over, as the XDG specification asks, and ~/.config is
  // used.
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
  // Trailing separators go so that callers can append their own; a lone "/" stays.
  std::string out(s.begin(), s.end());
  while (out.size() > 1 && isSep(out.back())) out.pop_back();
  return out;
}

std::string absolutePath(const std::string& p) {
  std::error_code ec;
  // The path need not exist. Dots are then removed as text, so ".." after a symbolic link drops
  // the link's name and does not go to the parent of its target.
  auto abs = fsys::absolute(nativePath(p.empty() ? "." : p), ec);
  if (ec) return cleanPath(p);
  auto u = abs.u8string();
  return cleanPath(std::string(u.begin(), u.end()));
}

Status makeDirs(const std::string& p, unsigned mode) {
  std::error_code ec;
  auto path = nativePath(p);
  if (fsys::is_directory(path, ec)) return {};
  // Create each missing parent ourselves so new folders get `mode`.
  std::vector<fsys::path> missing;
  // Walks up until something exists, so the list is deepest first and is created in reverse: with
  // only "a" there, "a/b/c" collects a/b/c and a/b, then makes a/b first.
  for (auto q = path; !q.empty() && !fsys::exists(q, ec); q = q.parent_path()) {
    missing.push_back(q);
    // A root is its own parent; without this stop a missing root would loop forever.
    if (q == q.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // False without an error means the folder appeared in the meantime, which is as good as having
    // made it.
    if (!fsys::create_directory(*it, ec) && ec) return fail(Error(ec.message(), ec));
    // Set separately because create_directory's own mode is cut by the umask.
    fsys::permissions(*it, static_cast<fsys::perms>(mode), ec);
  }
  // Catches a path that exists as something else: the walk then finds nothing missing, and only
  // this check turns it into an error.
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
    // The form with an error code is used because ++ would throw; an error ends the loop and keeps
    // the names read so far.
    it.increment(ec);
  }
  std::sort(names.begin(), names.end());
  return names;
}
