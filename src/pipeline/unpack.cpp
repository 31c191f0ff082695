// Where archive entries land, and the unpack itself in its phases: the order plan from the
// names (unpackplan.h), then one reader that takes the entries in archive order from one
// handle (the central directory read once), makes the folders and hands each file's raw bytes
// to the pool of inflating threads (pool.h), streaming those too large to hold itself, and at
// the end the record. The result must be the one-by-one result. A file the folder's record
// shows already there, unchanged, is not written again.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/fs.h"
#include "base/text.h"
#include "base/thread.h"
#include "base/file.h"
#include "pipeline/pool.h"
#include "pipeline/record.h"
#include "pipeline/unpack.h"
#include "pipeline/unpackplan.h"

namespace {
// st_mode's file types as Unix archives store them, whatever this system calls them.
constexpr unsigned typeMask = 0170000, typeDir = 0040000, typeLink = 0120000;
}  // namespace

std::string unpackRoot(const std::string& dest) { return absolutePath(dest); }

placed place(zip_t* za, zip_uint64_t index, const std::string& root) {
  placed out;
  const char* raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
  if (!raw) {
    out.k = placed::refused;
    out.err = Error(zip_strerror(za));
    return out;
  }
  std::string_view name(raw);
  size_t slash = name.find('/');
  if (slash == name.npos || slash + 1 == name.size()) return out;  // top folder or top-level file
  std::string_view rel = name.substr(slash + 1);
  if (rel.ends_with('/')) rel.remove_suffix(1);  // a folder's mark; the kind is read below
  out.p = recordedPath(root, rel);               // cleaned unless already clean
  std::string prefix = root.ends_with(pathSep()) ? root : root + pathSep();
  if (!out.p.starts_with(prefix) || out.p.size() == prefix.size()) {
    out.k = placed::refused;
    out.err = Error(format("%s: a path outside the folder", raw));
    return out;
  }

  // The mode as the creating system recorded it: Unix keeps st_mode in the upper 16 bits,
  // MS-DOS keeps its attribute byte (git archive marks plain files so, with attributes 0).
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  zip_file_get_external_attributes(za, index, 0, &opsys, &attr);
  unsigned mode = 0;
  bool dir = false, link = false;
  if (opsys == ZIP_OPSYS_UNIX || opsys == ZIP_OPSYS_OS_X) {
    unsigned u = attr >> 16;
    mode = u & 0777;
    dir = (u & typeMask) == typeDir;
    link = (u & typeMask) == typeLink;
  } else if (opsys == ZIP_OPSYS_DOS || opsys == ZIP_OPSYS_VFAT || opsys == ZIP_OPSYS_WINDOWS_NTFS) {
    dir = attr & 0x10;
    mode = (attr & 0x01) ? 0444 : 0666;
    if (dir) mode = 0777;
  }
  if (name.ends_with('/')) dir = true;

  if (dir)
    out.k = placed::folder;
  else if (link)
    out.k = placed::skip;
  else {
    out.k = placed::file;
    out.mode = 0644 | (mode & 0111);
  }
  return out;
}

Status folderMaker::make(const std::string& p) {
  if (made.count(p)) return {};
  if (osfile::mkdir(p, 0755) != 0) {
    if (errno == ENOENT) {
      std::string parent = dirName(p);
      if (parent == p) return fail(sysError(errno, "mkdir " + p + ": "));
      if (auto st = make(parent); !st) return st;
      if (osfile::mkdir(p, 0755) != 0 && errno != EEXIST) return fail(sysError(errno, "mkdir " + p + ": "));
    } else if (errno != EEXIST) {
      return fail(sysError(errno, "mkdir " + p + ": "));
    }
    int dir = osfile::isFolder(p);
    // A FIFO, a device or a link that leads to no folder gives way; a link to a folder is
    // followed, as the player may have put one there.
    if (dir != 1 && osfile::isOdd(p) && osfile::unlink(p) == 0 && osfile::mkdir(p, 0755) == 0) dir = 1;
    if (dir < 0) return fail(sysError(errno, "mkdir " + p + ": "));
    if (dir == 0) {
      errno = ENOTDIR;
      return fail(sysError(errno, "mkdir " + p + ": "));
    }
  }
  made.insert(p);
  return {};
}

// Inflating threads beside the reader. Past four the folder updates of the file system, not
// inflating, set the pace.
unsigned unpackThreads() {
  unsigned n = std::thread::hardware_concurrency();
  return std::clamp(n, 1u, 4u);
}

namespace {
// What the entries in flight may hold together (raw, and inflated or one piece of it). An
// entry whose raw bytes fit in it goes to a thread, which then has the budget to itself; only
// a larger one streams on the reader. With the directory libzip keeps (some 350 bytes an
// entry) and the record, this is the unpack's memory, whatever the threads.
constexpr size_t unpackBudget = 4u << 20, holdLimit = unpackBudget - (1u << 17);
constexpr zip_uint64_t none = std::numeric_limits<zip_uint64_t>::max();

// What the reader and the threads share: the record as it becomes, and the first failure in
// archive order (entries after it are not written, as one by one they would not be).
// Its calls stay out of line: the reader and every thread make them, and copies of them
// inlined at each place would add kilobytes to a program that has a size to keep.
struct sharedState {
  sharedState(const std::string& root, const fetchOptions& o) : root(root), o(o) {}
  const std::string& root;
  const fetchOptions& o;
  std::mutex mu;
  unpackRecord rec;
  bool hadRecord = false, marked = false;
  bool dirty = false;  // the record on disk no longer says what rec says
  zip_uint64_t firstBad = none;
  Error firstErr;

  bool stopped() const { return o.cancelled && o.cancelled(); }
  // Before the first file changes (the reader's call), the record on disk stops claiming a
  // whole revision: a run cut short (even killed) leaves the folder to be checked again,
  // never trusted.
  [[gnu::noinline]] void changing() {
    if (marked) return;
    marked = true;
    std::lock_guard lk(mu);
    if (hadRecord && !rec.revision.empty()) {
      rec.revision.clear();
      if (!writeRecord(root, rec)) osfile::unlink(joinPath(root, unpackRecordName));
    }
  }

  [[gnu::noinline]] void failed(zip_uint64_t i, Error e) {
    std::lock_guard lk(mu);
    if (i < firstBad) firstBad = i, firstErr = std::move(e);
  }
  bool failedBefore(zip_uint64_t i) {
    std::lock_guard lk(mu);
    return firstBad < i;
  }
  [[gnu::noinline]] void wrote(const rawEntry& e, const fileStamp& s) {
    std::lock_guard lk(mu);
    rec.files[e.rel] = {e.crc, e.mode, s, true};
    dirty = true;
  }
  [[gnu::noinline]] void lost(const rawEntry& e) {
    std::lock_guard lk(mu);
    dirty |= rec.files.erase(e.rel) > 0;
  }
  // True, and the entry marked as met, when the record holds its bytes and its file is still
  // as the launcher left it.
  [[gnu::noinline]] bool keeps(const rawEntry& e) {
    std::optional<recordedFile> had;
    {
      std::lock_guard lk(mu);
      if (auto it = rec.files.find(e.rel); it != rec.files.end()) had = it->second;
    }
    if (!had || !unchanged(&*had, stampOf(e.p), int64_t(e.size), e.crc, e.mode)) return false;
    std::lock_guard lk(mu);
    rec.files[e.rel].seen = true;
    return true;
  }
};

// The entry's path under root with "/" between its elements: the record's key.
std::string relativeTo(const std::string& root, const std::string& p) {
  std::string rel = p.substr(std::min(p.size(), root.size() + (root.ends_with(pathSep()) ? 0 : 1)));
  if (pathSep() != '/') std::replace(rel.begin(), rel.end(), pathSep(), '/');
  return rel;
}

// The order plan from the archive's names, up to its first refused entry.
unpackPlan planOf(zip_t* za, const std::string& root, zip_int64_t n) {
  unpackPlan plan;
  for (zip_int64_t i = 0; i < n; i++) {
    placed e = place(za, zip_uint64_t(i), root);
    if (e.k == placed::refused) break;
    if (e.k == placed::skip) continue;
    if (!plan.add(e.k == placed::file ? unpackPlan::file : unpackPlan::folder, relativeTo(root, e.p))) break;
  }
  plan.settle();
  return plan;
}

// The reader: the entries in archive order, their folders made, each file's raw bytes handed
// to the pool or streamed here; it stops at the first failure or a cancel.
void readEntries(zip_t* za, const std::string& root, const unpackPlan& plan, sharedState& sh, inflatePool& pool) {
  zip_int64_t n = zip_get_num_entries(za, 0);
  folderMaker dirs;
  byteBuffer raw;
  for (zip_int64_t i = 0; i < n; i++) {
    zip_uint64_t at = zip_uint64_t(i);
    if (sh.failedBefore(at)) return;
    if (sh.stopped()) return sh.failed(at, Error(std::string(unpackStopped)));
    placed e = place(za, at, root);
    Status st;
    if (e.k == placed::refused)
      st = fail(e.err);
    else if (e.k == placed::folder)
      st = dirs.make(e.p);
    else if (e.k == placed::file)
      st = dirs.make(dirName(e.p));
    if (!st) return sh.failed(at, st.error());
    if (e.k != placed::file) continue;

    rawEntry r = describe(za, at);
    r.rel = relativeTo(root, e.p);
    r.p = std::move(e.p);
    r.mode = e.mode;
    if (r.stated && sh.keeps(r)) continue;
    sh.changing();
    if (r.raw && r.compSize <= holdLimit && !plan.inOrder(r.rel)) {
      if (st = readRaw(za, r, raw); st) {
        pool.push(std::move(r), std::move(raw));
        continue;
      }
    } else {
      // Too large to hold, or one of a name met twice: here, in archive order.
      fileStamp s;
      if (st = writeStreamed(za, r, s); st) {
        sh.wrote(r, s);
        continue;
      }
    }
    sh.lost(r);
    return sh.failed(at, st.error());
  }
}

// After the last entry: what the launcher wrote before and this archive lacks goes, if it is
// still as written (a file changed since is the player's now, and stays), and the record
// names the revision only when every entry landed.
void settleRecord(sharedState& sh, const std::string& root, const unpackFrom& from) {
  unpackRecord& r = sh.rec;
  if (sh.firstBad == none) {
    for (auto it = r.files.begin(); it != r.files.end();) {
      if (it->second.seen) {
        ++it;
        continue;
      }
      std::string p = recordedPath(root, it->first);
      if (stampOf(p) == it->second.stamp) sh.changing(), osfile::unlink(p);
      it = r.files.erase(it);
      sh.dirty = true;
    }
    sh.dirty |=
        r.revision != from.revision || r.sha256 != from.sha256 || r.url != from.url || r.archiveSize != from.size;
    r.revision = from.revision, r.sha256 = from.sha256, r.url = from.url, r.archiveSize = from.size;
  } else {
    sh.dirty |= !r.revision.empty();
    r.revision.clear();
  }
  if (sh.dirty && !writeRecord(root, r)) osfile::unlink(joinPath(root, unpackRecordName));
}
}  // namespace

Status unpackArchive(zip_t* za, const std::string& root, unsigned threads, const fetchOptions& o,
                     const unpackFrom& from) {
  zip_int64_t n = zip_get_num_entries(za, 0);
  unpackPlan plan;
  if (threads > 1 && n >= 64) plan = planOf(za, root, n);
  if (n < 64 || plan.whole()) threads = 1;
  sharedState sh{root, o};
  if (auto r = readRecord(root)) sh.rec = std::move(*r), sh.hadRecord = true;

  inflatePool pool(unpackBudget, threads > 1 ? threads : 0,
                   [&](const rawEntry& e, const byteBuffer& raw, libdeflate_decompressor* d, byteBuffer& out) {
                     if (sh.failedBefore(e.index)) return;
                     fileStamp s;
                     Status st = sh.stopped()       ? Status(fail(std::string(unpackStopped)))
                                 : inflatedWhole(e) ? writeHeld(e, raw, d, out, s)
                                                    : writeInflating(e, raw, s);
                     if (st)
                       sh.wrote(e, s);
                     else
                       sh.lost(e), sh.failed(e.index, st.error());
                   });
  readEntries(za, root, plan, sh, pool);
  pool.finish();
  zip_discard(za);
  // The threads have ended: what they shared is the reader's alone.
  settleRecord(sh, root, from);
#if defined(__GLIBC__)
  // The directory, the record and the threads' pieces are freed, but glibc keeps the pages
  // of a thread's heap until asked: the launcher would stay as large as the unpack made it.
  sh.rec.files = {};
  malloc_trim(0);
#endif
  if (sh.firstBad != none) return fail(sh.firstErr);
  return {};
}

Result<zip_t*> openArchive(const std::string& zipPath) {
  int err = 0;
  if (zip_t* za = zip_open(zipPath.c_str(), ZIP_RDONLY, &err)) return za;
  zip_error_t ze;
  zip_error_init_with_code(&ze, err);
  Error e(format("%s: %s", zipPath.c_str(), zip_error_strerror(&ze)));
  zip_error_fini(&ze);
  return fail(e);
}

Status unzipFrom(const std::string& zipPath, const std::string& dest, const fetchOptions& o, const unpackFrom& from) {
  if (untouchedSince(unpackRoot(dest), from)) return {};
  auto za = openArchive(zipPath);
  if (!za) return fail(za.error());
  return unpackArchive(*za, unpackRoot(dest), o.threads ? o.threads : unpackThreads(), o, from);  // closes za
}
