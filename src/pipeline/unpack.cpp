// Where archive entries land, and the unpack itself in its phases: the order plan from the
// names (unpackplan.h), then one reader that takes the entries in archive order from the
// directory read once (unpackindex.h), makes the folders and hands each file's raw bytes to
// the pool of inflating threads (pool.h), streaming those too large to hold itself, and at
// the end the record, made from each entry's fate. The result must be the one-by-one result.
// A file the folder's record shows already there, unchanged, is not written again.
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/file.h"
#include "base/fs.h"
#include "base/memory.h"
#include "base/text.h"
#include "base/thread.h"
#include "pipeline/pool.h"
#include "pipeline/record.h"
#include "pipeline/unpack.h"
#include "pipeline/unpackplan.h"

namespace {
// st_mode's file types as Unix archives store them, whatever this system calls them.
constexpr unsigned typeMask = 0170000, typeDir = 0040000, typeLink = 0120000;
}  // namespace

std::string unpackRoot(const std::string& dest) { return absolutePath(dest); }

placed place(const archiveIndex& idx, size_t index, const std::string& root) {
  placed out;
  std::string_view name = idx.name(index);
  size_t slash = name.find('/');
  if (slash == name.npos || slash + 1 == name.size()) return out;  // top folder or top-level file
  std::string_view rel = name.substr(slash + 1);
  if (rel.ends_with('/')) rel.remove_suffix(1);  // a folder's mark; the kind is read below
  out.p = recordedPath(root, rel);               // cleaned unless already clean
  std::string prefix = root.ends_with(pathSep()) ? root : root + pathSep();
  if (!out.p.starts_with(prefix) || out.p.size() == prefix.size()) {
    out.k = placed::refused;
    out.err = Error(format("%s: a path outside the folder", std::string(name).c_str()));
    return out;
  }

  // The mode as the creating system recorded it: Unix keeps st_mode in the upper 16 bits,
  // MS-DOS keeps its attribute byte (git archive marks plain files so, with attributes 0).
  unsigned opsys = idx[index].opsys;
  uint32_t attr = idx[index].attr;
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
// a larger one streams on the reader. With the directory (some 100 bytes an entry) and the
// entries' fates (24 bytes each), this is the unpack's memory, whatever the threads. Twice as much made
// the unpack on four threads some 10 % faster and the launcher's peak 2 MB higher.
constexpr size_t unpackBudget = 2u << 20, holdLimit = unpackBudget - (1u << 17);
constexpr size_t none = std::numeric_limits<size_t>::max();

// What became of an entry, by its index: the new record is made from these at the end, so
// the unpack holds some twenty bytes a file rather than a path and its line.
struct entryFate {
  enum : uint8_t { untouched, wrote, kept, lost };
  fileStamp stamp;
  uint16_t mode = 0;
  uint8_t fate = untouched;
};

// What the reader and the threads share: the record the folder had (the reader's alone),
// each entry's fate (each thread writes only the entries it took), and the first failure in
// archive order (entries after it are not written, as one by one they would not be).
// Its calls stay out of line: the reader and every thread make them, and copies of them
// inlined at each place would add kilobytes to a program that has a size to keep.
struct sharedState {
  sharedState(const std::string& root, const fetchOptions& o, size_t entries) : root(root), o(o), fates(entries) {}
  const std::string& root;
  const fetchOptions& o;
  std::mutex mu;
  unpackRecord rec;
  std::vector<entryFate> fates;
  bool hadRecord = false, marked = false;
  size_t firstBad = none;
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

  [[gnu::noinline]] void failed(size_t i, Error e) {
    std::lock_guard lk(mu);
    if (i < firstBad) firstBad = i, firstErr = std::move(e);
  }
  bool failedBefore(size_t i) {
    std::lock_guard lk(mu);
    return firstBad < i;
  }
  void wrote(const rawEntry& e, const fileStamp& s) { fates[e.index] = {s, uint16_t(e.mode), entryFate::wrote}; }
  void lost(const rawEntry& e) { fates[e.index].fate = entryFate::lost; }
  // True, and the entry marked as kept, when the record holds its bytes and its file is still
  // as the launcher left it (the reader's call).
  [[gnu::noinline]] bool keeps(const rawEntry& e) {
    auto it = rec.files.find(e.rel);
    if (it == rec.files.end() || !unchanged(&it->second, stampOf(e.p), int64_t(e.size), e.crc, e.mode)) return false;
    fates[e.index].fate = entryFate::kept;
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
unpackPlan planOf(const archiveIndex& idx, const std::string& root) {
  unpackPlan plan;
  for (size_t i = 0; i < idx.size(); i++) {
    placed e = place(idx, i, root);
    if (e.k == placed::refused) break;
    if (e.k == placed::skip) continue;
    if (!plan.add(e.k == placed::file ? unpackPlan::file : unpackPlan::folder, relativeTo(root, e.p))) break;
  }
  plan.settle();
  return plan;
}

// The reader: the entries in archive order, their folders made, each file's raw bytes handed
// to the pool or streamed here; it stops at the first failure or a cancel.
void readEntries(const archiveIndex& idx, zip_t* za, const std::string& root, const unpackPlan& plan, sharedState& sh,
                 inflatePool& pool) {
  folderMaker dirs;
  byteBuffer raw;
  for (size_t at = 0; at < idx.size(); at++) {
    if (sh.failedBefore(at)) return;
    if (sh.stopped()) return sh.failed(at, Error(std::string(unpackStopped)));
    placed e = place(idx, at, root);
    Status st;
    if (e.k == placed::refused)
      st = fail(e.err);
    else if (e.k == placed::folder)
      st = dirs.make(e.p);
    else if (e.k == placed::file)
      st = dirs.make(dirName(e.p));
    if (!st) return sh.failed(at, st.error());
    if (e.k != placed::file) continue;

    rawEntry r = describe(idx, at);
    r.rel = relativeTo(root, e.p);
    r.p = std::move(e.p);
    r.mode = e.mode;
    if (sh.keeps(r)) continue;
    sh.changing();
    if (r.raw && r.compSize <= holdLimit && !plan.inOrder(r.rel)) {
      pool.hold(r);
      if (st = readRaw(idx, r, raw); st) {
        pool.push(std::move(r), std::move(raw));
        continue;
      }
      pool.drop(r);
    } else {
      // Too large to hold, or one of a name met twice: here, in archive order.
      fileStamp s;
      if (st = writeStreamed(idx, za, r, s); st) {
        sh.wrote(r, s);
        continue;
      }
    }
    sh.lost(r);
    return sh.failed(at, st.error());
  }
}

// The record's key of file entry i: the stored name past its top folder when that is plain
// (as it is for nearly every entry, and then no path is built), else the path it was placed at.
std::string_view keyOf(const archiveIndex& idx, size_t i, const std::string& root, std::deque<std::string>& odd) {
  std::string_view name = idx.name(i);
  std::string_view rel = name.substr(name.find('/') + 1);
  if (plainName(rel)) return rel;
  odd.push_back(relativeTo(root, place(idx, i, root).p));
  return odd.back();
}

// After the last entry: the new record from the entries' fates, where the last entry of a
// name decides; what the launcher wrote before and this archive lacks goes, if it is still as
// written (a file changed since is the player's now, and stays), and the record names the
// revision only when every entry landed. Written only when it says something new.
void settleRecord(sharedState& sh, const archiveIndex& idx, const std::string& root, const unpackFrom& from) {
  unpackRecord& r = sh.rec;
  std::deque<std::string> odd;
  struct met {
    std::string_view key;
    size_t i;
  };
  std::vector<met> mets;
  for (size_t i = 0; i < sh.fates.size(); i++)
    if (sh.fates[i].fate != entryFate::untouched) mets.push_back({keyOf(idx, i, root, odd), i});
  std::stable_sort(mets.begin(), mets.end(), [](const met& a, const met& b) { return a.key < b.key; });
  std::vector<recordLine> lines;
  lines.reserve(mets.size());
  bool dirty = false;
  for (size_t at = 0; at < mets.size(); at++) {
    if (at + 1 < mets.size() && mets[at + 1].key == mets[at].key) continue;  // a later entry of the name
    const met& m = mets[at];
    const entryFate& f = sh.fates[m.i];
    auto old = r.files.empty() ? r.files.end() : r.files.find(std::string(m.key));
    if (old != r.files.end()) old->second.seen = true;
    if (f.fate == entryFate::wrote)
      lines.push_back({m.key, idx[m.i].crc, f.mode, f.stamp});
    else if (f.fate == entryFate::kept && old != r.files.end())
      lines.push_back({m.key, old->second.crc, old->second.mode, old->second.stamp});
    dirty |= f.fate != entryFate::kept;
  }
  mets = {};
  sh.fates = {};
  bool whole = sh.firstBad == none;
  for (auto& [rel, f] : r.files) {
    if (f.seen) continue;
    if (!whole) {
      lines.push_back({rel, f.crc, f.mode, f.stamp});  // not reached: still as the record says
      continue;
    }
    std::string p = recordedPath(root, rel);
    if (stampOf(p) == f.stamp) sh.changing(), osfile::unlink(p);
    dirty = true;
  }
  if (whole) {
    dirty |= r.revision != from.revision || r.sha256 != from.sha256 || r.url != from.url || r.archiveSize != from.size;
    r.revision = from.revision, r.sha256 = from.sha256, r.url = from.url, r.archiveSize = from.size;
  } else {
    dirty |= !r.revision.empty();
    r.revision.clear();
  }
  if (dirty && !writeRecord(root, r, lines)) osfile::unlink(joinPath(root, unpackRecordName));
}
}  // namespace

namespace {
// An archive with entries of another method, or encrypted, is opened by libzip too, which
// reads those and refuses what it cannot take before anything is written. Its entries must
// be the directory's, one for one.
Result<zip_t*> alsoByLibzip(const archiveIndex& idx) {
  int err = 0;
  zip_t* za = zip_open(idx.path().c_str(), ZIP_RDONLY, &err);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    Error e(format("%s: %s", idx.path().c_str(), zip_error_strerror(&ze)));
    zip_error_fini(&ze);
    return fail(e);
  }
  bool same = zip_get_num_entries(za, 0) == zip_int64_t(idx.size());
  for (size_t i = 0; same && i < idx.size(); i++) {
    const char* name = zip_get_name(za, i, ZIP_FL_ENC_RAW);
    same = name && idx.name(i) == name;
  }
  if (same) return za;
  zip_discard(za);
  return fail(format("%s: %s", idx.path().c_str(), zipWords(ZIP_ER_INCONS).c_str()));
}
}  // namespace

Status unpackArchive(const archiveIndex& idx, const std::string& root, unsigned threads, const fetchOptions& o,
                     const unpackFrom& from) {
  zip_t* za = nullptr;
  if (!idx.plain()) {
    auto opened = alsoByLibzip(idx);
    if (!opened) return fail(opened.error());
    za = *opened;
  }
  struct closer {
    zip_t* za;
    ~closer() {
      if (za) zip_discard(za);
    }
  } zc{za};
  unpackPlan plan;
  if (threads > 1 && idx.size() >= 64) plan = planOf(idx, root);
  if (idx.size() < 64 || plan.whole()) threads = 1;
  sharedState sh{root, o, idx.size()};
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
  readEntries(idx, za, root, plan, sh, pool);
  pool.finish();
  // The threads have ended: what they shared is the reader's alone.
  settleRecord(sh, idx, root, from);
  // The record and the threads' pieces are freed, but a thread's heap keeps its pages until
  // asked: the launcher would stay as large as the unpack made it.
  sh.rec.files = {};
  releaseFreeMemory();
  if (sh.firstBad != none) return fail(sh.firstErr);
  return {};
}

Status unzipFrom(const std::string& zipPath, const std::string& dest, const fetchOptions& o, const unpackFrom& from) {
  if (untouchedSince(unpackRoot(dest), from)) return {};
  auto idx = readIndex(zipPath);
  if (!idx) return fail(idx.error());
  return unpackArchive(*idx, unpackRoot(dest), o.threads ? o.threads : unpackThreads(), o, from);
}
