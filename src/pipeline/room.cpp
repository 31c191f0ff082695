// Free space through statvfs or GetDiskFreeSpaceExW, and the sizes an archive's central
// directory promises. The checks trust those sizes only to refuse early: the unpacking itself
// still fails cleanly if the disk fills up anyway.
#include "pipeline/room.h"

#if defined(_WIN32)
#include <windows.h>

#include "base/wide.h"
#else
#include <sys/statvfs.h>
#endif

#include <algorithm>
#include <vector>

#include "base/fs.h"
#include "base/text.h"
#include "base/file.h"
#include "pipeline/unpack.h"

namespace {
constexpr int64_t mb = 1024 * 1024;
// A need this large (a length of 19 digits) fits on no disk there is.
constexpr int64_t noDiskHolds = 1'000'000'000'000'000'000;

// The folder itself, or the nearest parent that exists.
std::string existing(std::string p) {
  p = cleanPath(p);
  for (int i = 0; i < 256 && !isDir(p); i++) {
    std::string up = dirName(p);
    if (up == p) break;
    p = up;
  }
  return p;
}

int64_t saturatedAdd(int64_t a, int64_t b) { return a > INT64_MAX - b ? INT64_MAX : a + b; }
}  // namespace

diskSpace spaceOf(const std::string& folder) {
  std::string p = existing(folder);
#if defined(_WIN32)
  ULARGE_INTEGER avail, total;
  if (!GetDiskFreeSpaceExW(widen(p).c_str(), &avail, &total, nullptr)) return {};
  return {static_cast<int64_t>(avail.QuadPart), static_cast<int64_t>(total.QuadPart)};
#else
  struct statvfs sv;
  if (::statvfs(p.c_str(), &sv) != 0) return {};
  return {static_cast<int64_t>(sv.f_bavail) * static_cast<int64_t>(sv.f_frsize),
          static_cast<int64_t>(sv.f_blocks) * static_cast<int64_t>(sv.f_frsize)};
#endif
}

int64_t freeSpace(const std::string& folder) { return spaceOf(folder).free; }

int64_t usableSpace(const diskSpace& d) {
  if (d.free < 0) return -1;
  int64_t reserve = std::min<int64_t>(256 * mb, d.size > 0 ? d.size / 20 : 0);
  return std::max<int64_t>(0, d.free - reserve);
}

sentence roomSentence(const std::string& folder, int64_t need, int64_t free, int64_t build, bool atLeast) {
  const char* f = folder.c_str();
  // The source's own claim, not the manifest's room for the build, is what no disk could hold.
  if (need - std::max<int64_t>(build, 0) >= noDiskHolds)
    return say("Not enough room in %s: the source claims a size larger than any disk.", f);
  auto freeMb = static_cast<long long>(std::max<int64_t>(free, 0) / mb);
  if (atLeast) {
    auto needMb = static_cast<long long>(need / mb);
    if (build > 0)
      return say("Not enough room in %s: the source and the build need more than %lld MB, %lld MB are free.", f, needMb,
                 freeMb);
    return say("Not enough room in %s: the source needs more than %lld MB, %lld MB are free.", f, needMb, freeMb);
  }
  auto needMb = static_cast<long long>(need / mb + (need % mb != 0));
  if (build > 0)
    return say("Not enough room in %s: the source and the build need %lld MB, %lld MB are free.", f, needMb, freeMb);
  return say("Not enough room in %s: the source needs %lld MB, %lld MB are free.", f, needMb, freeMb);
}

std::optional<sentence> shortOfRoom(const std::string& folder, const std::string& where, int64_t need, int64_t build) {
  int64_t usable = usableSpace(spaceOf(folder));
  // The build's room is its own term, added without passing what any disk holds.
  if (build > 0) need = saturatedAdd(need, build);
  if (usable < 0 || need <= usable) return std::nullopt;
  return roomSentence(where, need, usable, build);
}

bool roomWatch::take(int64_t n) {
  // Looking costs a system call: every 4 MB while there is plenty, at every write near the end.
  if (left < 0 || since >= 4 * mb || left < n + 8 * mb) {
    int64_t usable = usableSpace(spaceOf(folder));
    if (usable < 0) return true;  // the system cannot tell: the write itself will say
    left = std::max<int64_t>(0, usable - keep);
    since = 0;
  }
  if (n > left) return false;
  left -= n;
  since += n;
  return true;
}

int64_t addedBytes(std::span<const landing> files, const std::function<int64_t(const std::string&)>& standing) {
  int64_t total = 0;
  for (const landing& f : files) {
    int64_t there = std::max<int64_t>(0, standing(f.path));
    if (f.size > there) total = saturatedAdd(total, f.size - there);
  }
  return total;
}

int64_t unpackNeeds(const archiveIndex& idx, const std::string& root) {
  std::string at = unpackRoot(root);
  auto standing = [](const std::string& p) { return int64_t(osfile::regularSize(p)); };
  int64_t total = 0;
  // One file at a time: the paths of sixteen thousand files held together would cost megabytes.
  for (size_t i = 0; i < idx.size(); i++) {
    placed e = place(idx, i, at);
    if (e.k != placed::file) continue;
    // A central directory may claim anything; a size past what any disk holds is simply "too much".
    uint64_t size = idx[i].size;
    landing one{std::move(e.p), size > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(size)};
    total = saturatedAdd(total, addedBytes({&one, 1}, standing));
  }
  return total;
}
