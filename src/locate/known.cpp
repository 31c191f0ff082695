// The known-copy check: one stat per file, a read of each file the cache does not already
// know, and nothing written. A file that is not a regular file counts as missing, so a FIFO
// or a device in the game folder is never opened.
#include "locate/known.h"

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/file.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/sha256.h"
#include "base/text.h"

void hashCache::readLocked() {
  if (read || file.empty()) return;
  read = true;
  auto text = readFile(file, 1u << 20);
  if (!text) return;
  auto j = parseJson(*text);
  if (!j) return;
  const json* list = member(*j, "digests");
  if (!list || !list->is_array()) return;
  for (auto& e : *list) {
    std::string path, hex;
    readText(e, "path", path);
    readText(e, "sha256", hex);
    const json* size = member(e, "size");
    const json* mtime = member(e, "mtime");
    if (path.empty() || hex.size() != 64 || !size || !size->is_number_integer() || !mtime ||
        !mtime->is_number_integer() || byPath.size() >= kMost)
      continue;
    byPath[path] = {stamp{size->get<int64_t>(), mtime->get<int64_t>()}, hex};
  }
}

void hashCache::save() {
  std::string text;
  {
    std::lock_guard lock(mu);
    if (file.empty() || !changed) return;
    changed = false;
    json list = json::array();
    for (auto& [path, at] : byPath)
      list.push_back({{"path", path}, {"size", at.first.size}, {"mtime", at.first.mtime}, {"sha256", at.second}});
    text = json{{"digests", list}}.dump(2, ' ', false, json::error_handler_t::replace);
  }
  // Outside the lock: a check that runs meanwhile waits for no disk.
  if (makeDirs(dirName(file))) (void)replaceFile(file, text);
}

std::optional<std::string> hashCache::find(const std::string& path, const stamp& now) {
  std::lock_guard lock(mu);
  readLocked();
  auto it = byPath.find(path);
  if (it == byPath.end() || !(it->second.first == now)) return std::nullopt;
  return it->second.second;
}

void hashCache::keep(const std::string& path, const stamp& at, std::string hex) {
  std::lock_guard lock(mu);
  readLocked();
  if (byPath.size() >= kMost && !byPath.contains(path)) byPath.erase(byPath.begin());
  byPath[path] = {at, std::move(hex)};
  changed = true;
  reads++;
}

int64_t hashCache::hashed() const {
  std::lock_guard lock(mu);
  return reads;
}

namespace {

// The stamp of a regular file (links followed); nothing for anything else.
std::optional<hashCache::stamp> stampOf(const std::string& p) {
  std::error_code ec;
  auto path = nativePath(p);
  if (!std::filesystem::is_regular_file(path, ec) || ec) return std::nullopt;
  auto size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  auto t = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return hashCache::stamp{int64_t(size),
                          int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count())};
}

enum class hashEnd { done, failed, stopped };

// Reads p to its end into h, telling `step` of each chunk.
hashEnd hashFile(const std::string& p, sha256& h, const copyWatch& w, const std::function<void(int64_t)>& step) {
  int flags = O_RDONLY;
#if defined(O_NONBLOCK)
  flags |= O_NONBLOCK;  // a FIFO put in the file's place meanwhile opens without a wait
#endif
  unique_fd fd(openFile(p, flags, 0));
  if (!fd) return hashEnd::failed;
  std::vector<char> buf(1 << 20);
  hashEnd end = hashEnd::done;
  for (;;) {
    if (w.cancelled && w.cancelled()) {
      end = hashEnd::stopped;
      break;
    }
#if defined(_WIN32)
    int n = _read(fd.get(), buf.data(), unsigned(buf.size()));
#else
    ssize_t n = ::read(fd.get(), buf.data(), buf.size());
#endif
    if (n < 0) {
      end = hashEnd::failed;
      break;
    }
    if (n == 0) break;
    h.update(std::string_view(buf.data(), size_t(n)));
    step(int64_t(n));
  }
  return end;
}

}  // namespace

copyVerdict checkCopy(const std::vector<knownCopy>& known, const std::string& dir, hashCache& cache,
                      const copyWatch& w) {
  // Each file once, in the order the copies name them.
  std::vector<std::string> names;
  for (auto& c : known)
    for (auto& [f, _] : c.files)
      if (std::find(names.begin(), names.end(), f) == names.end()) names.push_back(f);

  struct look {
    std::optional<hashCache::stamp> at;
    std::optional<std::string> hex;  // empty: missing or unreadable
  };
  std::map<std::string, look> got;
  int64_t total = 0;
  for (auto& f : names) {
    std::string p = joinPath(dir, f);
    look l{stampOf(p), std::nullopt};
    if (l.at) {
      l.hex = cache.find(p, *l.at);
      if (!l.hex) total += l.at->size;
    }
    got[f] = l;
  }
  int64_t done = 0;
  if (w.progress) w.progress(0, total);
  for (auto& f : names) {
    look& l = got[f];
    if (!l.at || l.hex) continue;
    std::string p = joinPath(dir, f);
    sha256 h;
    hashEnd end = hashFile(p, h, w, [&](int64_t n) {
      done += n;
      if (w.progress) w.progress(std::min(done, total), total);
    });
    if (end == hashEnd::stopped) return {};
    if (end == hashEnd::failed) {
      l.at.reset();
      continue;
    }
    l.hex = h.hex();
    // Changed while it was read: the digest is of neither version, so it is not kept.
    if (stampOf(p) == l.at) cache.keep(p, *l.at, *l.hex);
  }

  const knownCopy* closest = nullptr;
  size_t best = 0;
  for (auto& c : known) {
    size_t alike = 0;
    for (auto& [f, hex] : c.files)
      if (got[f].hex == hex) alike++;
    if (alike == c.files.size()) return {copyVerdict::known, c.name, {}};
    if (!closest || alike > best) closest = &c, best = alike;
  }
  if (!closest) return {};
  for (auto& [f, hex] : closest->files) {
    if (!got[f].at) return {copyVerdict::missing, {}, f};
    if (got[f].hex != hex) return {copyVerdict::differs, {}, f};
  }
  return {};
}

std::string copyLine(const std::vector<knownCopy>& known, const copyVerdict& v) {
  if (v.is == copyVerdict::known) return v.name;
  if (v.is == copyVerdict::stopped) return {};
  std::vector<std::string> names;
  for (auto& c : known) names.push_back(bounded(c.name, 60));
  std::string list = listOf(names).shown, file = bounded(v.file, 120);
  if (v.is == copyVerdict::missing)
    return format(tr("This copy is not one the project knows (it knows %s): %s is missing."), list.c_str(),
                  file.c_str());
  return format(tr("This copy is not one the project knows (it knows %s): %s differs."), list.c_str(), file.c_str());
}
