// The unpack record's text form and its questions to the disk. One line a file, so a record
// of sixteen thousand files is read and written in a few milliseconds; its last line holds
// the count and a checksum of everything above it, so a cut or altered record is known.
#include "pipeline/record.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include "base/fs.h"
#include "base/text.h"
#include "base/thread.h"

namespace {
constexpr std::string_view head = "corvane-unpacked 1\n";
// Some 80 bytes a file: room for a few hundred thousand.
constexpr size_t recordLimit = 64u << 20;
// A path that cannot sit on one line is never recorded (so always written).
bool recordable(std::string_view rel) { return !rel.empty() && rel.find_first_of("\r\n") == rel.npos; }

template <class T>
bool number(std::string_view s, T& out, int base = 10) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
  return ec == std::errc() && end == s.data() + s.size();
}
// The next line without its newline; false at the end or on a line left open.
bool nextLine(std::string_view& text, std::string_view& line) {
  size_t nl = text.find('\n');
  if (nl == text.npos) return false;
  line = text.substr(0, nl);
  text.remove_prefix(nl + 1);
  return true;
}
// Splits off the first space-separated word.
std::string_view word(std::string_view& s) {
  size_t sp = s.find(' ');
  std::string_view w = s.substr(0, sp);
  s = sp == s.npos ? std::string_view{} : s.substr(sp + 1);
  return w;
}
}  // namespace

#if !defined(_WIN32)
namespace {
// The stamp of `rel` under the folder open as `dir` (AT_FDCWD: the working folder).
std::optional<fileStamp> stampAt(int dir, const char* rel) {
  struct stat sb;
  if (::fstatat(dir, rel, &sb, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(sb.st_mode)) return std::nullopt;
  return fileStamp{int64_t(sb.st_size), int64_t(sb.st_mtim.tv_sec) * 1000000000 + sb.st_mtim.tv_nsec};
}
}  // namespace
#endif

std::optional<fileStamp> stampOf(const std::string& p) {
#if defined(_WIN32)
  std::error_code ec;
  auto path = nativePath(p);
  auto st = std::filesystem::symlink_status(path, ec);
  if (ec || !std::filesystem::is_regular_file(st)) return std::nullopt;
  auto size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  auto t = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return fileStamp{int64_t(size), int64_t(t.time_since_epoch().count())};
#else
  return stampAt(AT_FDCWD, p.c_str());
#endif
}

std::string encodeRecord(const unpackRecord& r) {
  std::vector<recordLine> lines;
  lines.reserve(r.files.size());
  for (auto& [rel, f] : r.files) lines.push_back({rel, f.crc, f.mode, f.stamp});
  std::string out;
  encodeLines(r, lines, [&](std::string_view piece) { return out += piece, true; });
  return out;
}

bool encodeLines(const unpackRecord& r, std::vector<recordLine>& lines,
                 const std::function<bool(std::string_view piece)>& put) {
  std::erase_if(lines, [](const recordLine& l) { return !recordable(l.rel); });
  std::sort(lines.begin(), lines.end(), [](const recordLine& a, const recordLine& b) { return a.rel < b.rel; });
  std::string out(head);
  auto clean = [](const std::string& s) { return recordable(s) && s.find(' ') == s.npos ? s : std::string(); };
  out += "revision " + clean(r.revision) + "\n";
  out += "archive " + clean(r.sha256) + " " + std::to_string(r.archiveSize) + " " + clean(r.url) + "\n";
  // The checksum is taken over each piece as it goes.
  uint32_t sum = 0;
  auto flush = [&] {
    sum = uint32_t(libdeflate_crc32(sum, out.data(), out.size()));
    bool ok = put(out);
    out.clear();
    return ok;
  };
  constexpr size_t piece = 1u << 16;
  out.reserve(piece + 4096);
  for (const recordLine& f : lines) {
    // Into a buffer on the stack: sixteen thousand lines are written at the end of each unpack.
    char line[80];
    int n = std::snprintf(line, sizeof line, "%08x %o %lld %lld ", f.crc, f.mode, static_cast<long long>(f.stamp.size),
                          static_cast<long long>(f.stamp.mtime));
    out.append(line, size_t(std::max(n, 0)));
    out += f.rel;
    out += '\n';
    if (out.size() >= piece && !flush()) return false;
  }
  if (!flush()) return false;
  out = format("end %zu %08x\n", lines.size(), sum);
  return put(out);
}

namespace {
// A record's text checked whole: its head into `r`, each file's line handed to `fileLine`,
// and the count its last line gives; false for a text that is cut, altered or of another form.
bool decodeInto(std::string_view text, unpackRecord& r, size_t& count,
                const std::function<void(std::string_view rel, const recordedFile&)>& fileLine) {
  size_t endAt = text.rfind("end ", text.size() >= 1 ? text.size() - 1 : 0);
  if (!text.starts_with(head) || endAt == text.npos || (endAt > 0 && text[endAt - 1] != '\n')) return false;
  std::string_view body = text.substr(0, endAt), tail = text.substr(endAt);
  std::string_view line;
  if (!nextLine(tail, line) || !tail.empty()) return false;
  line.remove_prefix(4);
  uint32_t sum = 0;
  if (!number(word(line), count) || !number(line, sum, 16) || libdeflate_crc32(0, body.data(), body.size()) != sum)
    return false;

  body.remove_prefix(head.size());
  if (!nextLine(body, line) || !line.starts_with("revision ")) return false;
  r.revision = std::string(line.substr(9));
  if (!nextLine(body, line) || !line.starts_with("archive ")) return false;
  line.remove_prefix(8);
  r.sha256 = std::string(word(line));
  if (!number(word(line), r.archiveSize)) return false;
  r.url = std::string(line);
  while (nextLine(body, line)) {
    recordedFile f;
    if (!number(word(line), f.crc, 16) || !number(word(line), f.mode, 8) || !number(word(line), f.stamp.size) ||
        !number(word(line), f.stamp.mtime) || !recordable(line))
      return false;
    fileLine(line, f);
  }
  return body.empty();
}
}  // namespace

std::optional<unpackRecord> decodeRecord(std::string_view text) {
  unpackRecord r;
  size_t count = 0;
  bool ok = decodeInto(text, r, count, [&](std::string_view rel, const recordedFile& f) {
    if (r.files.empty()) r.files.reserve(count);
    r.files[std::string(rel)] = f;
  });
  // A path given twice makes the count wrong: no record.
  if (!ok || r.files.size() != count) return std::nullopt;
  return r;
}

std::optional<unpackRecord> readRecord(const std::string& folder) {
  auto text = readFile(joinPath(folder, unpackRecordName), recordLimit);
  if (!text) return std::nullopt;
  return decodeRecord(*text);
}

Status writeRecord(const std::string& folder, const unpackRecord& r) {
  std::vector<recordLine> lines;
  lines.reserve(r.files.size());
  for (auto& [rel, f] : r.files) lines.push_back({rel, f.crc, f.mode, f.stamp});
  return writeRecord(folder, r, lines);
}

Status writeRecord(const std::string& folder, const unpackRecord& r, std::vector<recordLine>& lines) {
  return replaceFileWith(joinPath(folder, unpackRecordName), [&](int fd) {
    return encodeLines(r, lines, [&](std::string_view piece) { return writeAll(fd, piece.data(), piece.size()); });
  });
}

bool unchanged(const recordedFile* had, const std::optional<fileStamp>& now, int64_t size, uint32_t crc,
               unsigned mode) {
  return had && now && had->crc == crc && had->mode == mode && had->stamp.size == size && *now == had->stamp;
}

bool plainName(std::string_view rel) {
  if (rel.find_first_of("\\:") != rel.npos) return false;
  for (size_t at = 0; at <= rel.size();) {
    size_t end = std::min(rel.find('/', at), rel.size());
    std::string_view el = rel.substr(at, end - at);
    if (el.empty() || el == "." || el == "..") return false;
    at = end + 1;
  }
  return true;
}

std::string recordedPath(const std::string& folder, std::string_view rel) {
  // A plain name joined to a clean folder is clean already: thousands of files spared a cleaning.
  bool plain = !folder.empty() && plainName(rel);
  std::string p;
  if (plain) p = folder.ends_with(pathSep()) ? folder : folder + pathSep();
  size_t from = p.size();
  p += rel;
  if (pathSep() != '/') std::replace(p.begin() + ptrdiff_t(from), p.end(), '/', pathSep());
  return plain ? p : joinPath(folder, p);
}

#if !defined(_WIN32)
namespace {
// True when every file is still as stamped. The look at each file is a path walk in the
// kernel: for thousands of files a few threads take slices of them in turn (however many
// did start), and a file that differs ends all.
bool allStill(const std::string& folder, std::span<const std::pair<std::string_view, fileStamp>> files) {
  std::atomic<size_t> next = 0;
  std::atomic<bool> differs = false;
  constexpr size_t slice = 256;
  // A plain name is looked at from the folder, so the kernel walks only its own elements.
  unique_fd dir(openFile(folder, O_RDONLY | O_DIRECTORY, 0));
  auto look = [&] {
    std::string rel;
    auto now = [&](std::string_view name) {
      if (!dir || !plainName(name)) return stampOf(recordedPath(folder, name));
      rel.assign(name);
      return stampAt(dir.get(), rel.c_str());
    };
    for (size_t at; !differs.load(std::memory_order_relaxed) && (at = next.fetch_add(slice)) < files.size();)
      for (size_t i = at; i < std::min(at + slice, files.size()); i++)
        if (now(files[i].first) != files[i].second) {
          differs = true;
          break;
        }
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 0; t < 3 && files.size() > 4 * slice; t++)
    if (auto th = startThread(look)) helpers.push_back(std::move(*th));
  look();
  for (auto& t : helpers) t.join();
  return !differs;
}
}  // namespace
#else
namespace {
// The caller alone looks: the Windows program has a size to keep.
bool allStill(const std::string& folder, std::span<const std::pair<std::string_view, fileStamp>> files) {
  for (auto& [rel, stamp] : files)
    if (stampOf(recordedPath(folder, rel)) != stamp) return false;
  return true;
}
}  // namespace
#endif

bool stillAt(const unpackRecord& r, const std::string& folder, const std::string& revision) {
  if (revision.empty() || r.revision != revision) return false;
  std::vector<std::pair<std::string_view, fileStamp>> files;
  files.reserve(r.files.size());
  for (auto& [rel, f] : r.files) files.emplace_back(rel, f.stamp);
  return allStill(folder, files);
}

bool untouchedSince(const std::string& folder, const recordedArchive& from) {
  if (from.revision.empty() || from.sha256.empty()) return false;
  auto text = readFile(joinPath(folder, unpackRecordName), recordLimit);
  if (!text) return false;
  // The lines looked at where they stand in the text, with no map built: a record as the
  // launcher writes it is sorted, so a path given twice stands next to itself.
  unpackRecord r;
  size_t count = 0;
  bool sorted = true;
  std::vector<std::pair<std::string_view, fileStamp>> files;
  if (!decodeInto(*text, r, count, [&](std::string_view rel, const recordedFile& f) {
        if (files.empty()) files.reserve(count);
        sorted &= files.empty() || files.back().first < rel;
        files.emplace_back(rel, f.stamp);
      }))
    return false;
  if (!sorted) {  // one written otherwise is read as any record is
    auto whole = decodeRecord(*text);
    return whole && whole->sha256 == from.sha256 && whole->url == from.url && whole->archiveSize == from.size &&
           stillAt(*whole, folder, from.revision);
  }
  if (files.size() != count || r.sha256 != from.sha256 || r.url != from.url || r.archiveSize != from.size ||
      r.revision.empty() || r.revision != from.revision)
    return false;
  return allStill(folder, files);
}
