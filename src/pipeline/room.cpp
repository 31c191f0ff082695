// Free space through statvfs or GetDiskFreeSpaceExW, and the sizes an archive's central
// directory promises. The check trusts those sizes only to refuse early: the unpacking itself
// still fails cleanly if the disk fills up anyway.
#include "pipeline/room.h"

#if defined(_WIN32)
#include <windows.h>

#include "base/wide.h"
#else
#include <sys/statvfs.h>
#endif

#include "base/fs.h"
#include "base/text.h"

namespace {
constexpr int64_t mb = 1024 * 1024;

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
}  // namespace

int64_t freeSpace(const std::string& folder) {
  std::string p = existing(folder);
#if defined(_WIN32)
  ULARGE_INTEGER avail;
  if (!GetDiskFreeSpaceExW(widen(p).c_str(), &avail, nullptr, nullptr)) return -1;
  return static_cast<int64_t>(avail.QuadPart);
#else
  struct statvfs sv;
  if (::statvfs(p.c_str(), &sv) != 0) return -1;
  return static_cast<int64_t>(sv.f_bavail) * static_cast<int64_t>(sv.f_frsize);
#endif
}

sentence roomSentence(const std::string& folder, int64_t need, int64_t free, int64_t build) {
  long long needMb = static_cast<long long>((need + mb - 1) / mb), freeMb = static_cast<long long>(free / mb);
  if (build > 0)
    return say("Not enough room in %s: the source and the build need %lld MB, %lld MB are free.", folder.c_str(),
               needMb, freeMb);
  return say("Not enough room in %s: the source needs %lld MB, %lld MB are free.", folder.c_str(), needMb, freeMb);
}

std::optional<sentence> shortOfRoom(const std::string& folder, const std::string& where, int64_t need,
                                    int64_t build) {
  int64_t free = freeSpace(folder);
  // The build's room is its own term, added without passing what any disk holds.
  if (build > 0) need = need > INT64_MAX - build ? INT64_MAX : need + build;
  if (free < 0 || need <= free) return std::nullopt;
  return roomSentence(where, need, free, build);
}

int64_t unpackedSize(zip_t* za) {
  int64_t total = 0;
  zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; i++) {
    zip_stat_t s;
    zip_stat_init(&s);
    if (zip_stat_index(za, zip_uint64_t(i), 0, &s) == 0 && (s.valid & ZIP_STAT_SIZE)) {
      // A central directory may claim anything; a sum past what any disk holds is simply "too much".
      if (s.size > uint64_t(INT64_MAX - total)) return INT64_MAX;
      total += int64_t(s.size);
    }
  }
  return total;
}
