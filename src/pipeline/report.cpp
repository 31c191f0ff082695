// The report of a build: its log's header and its last 200 lines. Only a regular file is
// read (opened without waiting, so a pipe put in the log's place cannot hold the window),
// and only its first 8 KiB and last 256 KiB.
#include "pipeline/report.h"

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <vector>

#include "base/fs.h"
#include "base/os.h"

namespace {
constexpr size_t headerLines = 3;
constexpr int64_t startBytes = 8 << 10, endBytes = 256 << 10;

// Where the first n lines of s end (after their line feeds); s.size() when it has fewer.
size_t afterLines(std::string_view s, size_t n) {
  size_t at = 0;
  for (size_t i = 0; i < n; i++) {
    size_t nl = s.find('\n', at);
    if (nl == std::string_view::npos) return s.size();
    at = nl + 1;
  }
  return at;
}

bool nameGoesOn(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || (static_cast<unsigned char>(c) >= 0x80);
}

#if defined(_WIN32)
int64_t seekTo(int fd, int64_t at) { return _lseeki64(fd, at, SEEK_SET); }
#else
int64_t seekTo(int fd, int64_t at) { return lseek(fd, at, SEEK_SET); }
#endif

// Up to n bytes from offset at; false on a read error.
bool readAt(int fd, int64_t at, int64_t n, std::string& out) {
  out.assign(static_cast<size_t>(n), '\0');
  if (seekTo(fd, at) != at) return false;
  size_t got = 0;
  while (got < out.size()) {
    auto r = ::read(fd, out.data() + got, static_cast<unsigned>(out.size() - got));
    if (r < 0) return false;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  out.resize(got);
  return true;
}
}  // namespace

std::string tildeHome(std::string_view s, std::string_view home) {
  while (home.size() > 1 && (home.back() == '/' || home.back() == '\\')) home.remove_suffix(1);
  if (home.empty() || home == "/" || home == "." || (home.size() == 2 && home[1] == ':')) return std::string(s);
  std::string out;
  size_t at = 0;
  for (;;) {
    size_t f = s.find(home, at);
    if (f == std::string_view::npos) break;
    size_t after = f + home.size();
    out.append(s.substr(at, f - at));
    if (after < s.size() && nameGoesOn(s[after]))
      out.append(home);
    else
      out.push_back('~');
    at = after;
  }
  out.append(s.substr(at));
  return out;
}

std::string reportText(std::string_view start, std::string_view end, std::string_view home) {
  std::string_view header = start.substr(0, afterLines(start, headerLines));
  // The last reportLines lines; a line feed at the very end ends the last line.
  size_t from = end.size(), n = 0, i = end.size();
  if (i > 0 && end[i - 1] == '\n') i--;
  while (n < reportLines) {
    size_t nl = i == 0 ? std::string_view::npos : end.rfind('\n', i - 1);
    if (nl == std::string_view::npos) {
      from = 0;  // the first line
      break;
    }
    from = nl + 1, n++, i = nl;
  }
  std::string text(header);
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  text.append(end.substr(from));
  std::string out = tildeHome(text, home);
  if (windows && home.find('\\') != std::string_view::npos) {
    // The log names folders both ways on Windows.
    std::string slashed(home);
    for (char& c : slashed)
      if (c == '\\') c = '/';
    out = tildeHome(out, slashed);
  }
  return out;
}

std::optional<std::string> readReport(const std::string& path, std::string_view home) {
  if (path.empty()) return std::nullopt;
  int flags = O_RDONLY;
#if !defined(_WIN32)
  flags |= O_NONBLOCK;
#endif
  int fd = openFile(path, flags, 0);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string start, end;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readAt(fd, 0, startBytes, start);
  if (ok) {
    int64_t size = static_cast<int64_t>(st.st_size);
    int64_t headerEnd = static_cast<int64_t>(afterLines(start, headerLines));
    int64_t from = std::max(headerEnd, size - endBytes);
    ok = readAt(fd, from, size - from, end);
    // Begun inside a line: that line is cut, so it is left out.
    if (ok && from > headerEnd) {
      size_t nl = end.find('\n');
      end.erase(0, nl == std::string::npos ? end.size() : nl + 1);
    }
  }
#if defined(_WIN32)
  _close(fd);
#else
  ::close(fd);
#endif
  if (!ok) return std::nullopt;
  return reportText(start, end, home);
}
