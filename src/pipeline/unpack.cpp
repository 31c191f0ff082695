// Where archive entries land, and unzip's parallel form: the archive is planned in its own
// order first, then its files are inflated on several threads, each with its own handle.
// The result must be the one-by-one result; archives where order could matter go one by one.
// Memory is bounded by a budget, not by the thread count: past it, fewer threads.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "base/fs.h"
#include "base/text.h"
#include "base/thread.h"
#include "pipeline/file.h"
#include "pipeline/unpack.h"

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
  std::string rel(name.substr(slash + 1));
  if (pathSep() != '/') std::replace(rel.begin(), rel.end(), '/', pathSep());
  out.p = joinPath(root, rel);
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

  if (dir) out.k = placed::folder;
  else if (link) out.k = placed::skip;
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

std::string foldedPath(std::string_view p) { return lower(p); }

// Past four threads the folder updates of the file system, not inflating, set the pace.
unsigned unpackThreads() {
  unsigned n = std::thread::hardware_concurrency();
  return std::clamp(n, 1u, 4u);
}

namespace {
// What the threads beyond the first may hold together. Each needs a handle of its own, which
// reads the whole central directory (libzip 1.7: some 350 bytes an entry besides its name),
// and a copy buffer; so a 16,000-file archive gets one more thread, a small one four.
constexpr size_t unpackBudget = 12u << 20;
constexpr size_t perEntry = 352, perThread = (1u << 18) + (64u << 10);

// A file to inflate. Its path is placed again by the thread that writes it: sixteen
// thousand paths held for the whole unpack would cost more than a second handle.
struct job {
  zip_uint64_t index;
  unsigned mode;
  zip_uint64_t size;
};
}  // namespace

Status unzipParallel(zip_t* za, const std::string& zipPath, const std::string& root, zip_int64_t n,
                     unsigned threads, const fetchOptions& o) {
  // Plan in archive order, without touching the disk. A name met twice, or a file where a
  // later entry needs a folder, makes the order matter: such archives go one by one. Names
  // are compared folded, as a file system that ignores case sees them.
  std::vector<placed> plan;
  plan.reserve(size_t(n));
  std::unordered_set<std::string> files, folders;
  // Records p and its missing parents as folders; true when one of them is a planned file.
  auto needs = [&](const std::string& p) {
    bool clash = false;
    for (std::string q = p; folders.insert(q).second; q = dirName(q)) {
      clash |= files.count(q) > 0;
      if (dirName(q) == q) break;
    }
    return clash;
  };
  bool orderMatters = false;
  size_t handleBytes = 0;  // what one more handle holds
  for (zip_int64_t i = 0; i < n && !orderMatters; i++) {
    placed e = place(za, zip_uint64_t(i), root);
    handleBytes += perEntry + (e.p.size() > root.size() ? e.p.size() - root.size() : 0);
    if (e.k == placed::file) {
      std::string key = foldedPath(e.p);
      orderMatters = needs(dirName(key)) || folders.count(key) || !files.insert(key).second;
    } else if (e.k == placed::folder) {
      orderMatters = needs(foldedPath(e.p));
    }
    bool last = e.k == placed::refused;
    plan.push_back(std::move(e));
    if (last) break;
  }
  // Only the plan needs them; the threads' memory is what the budget is for.
  std::unordered_set<std::string>().swap(files);
  std::unordered_set<std::string>().swap(folders);
  if (orderMatters) {
    fetchOptions one = o;
    one.threads = 1;
    return unzip(zipPath, root, one);
  }

  // Folders in archive order, so the first one that cannot be made stops the unpack where
  // the one-by-one order would: the files before it are still written, none after it.
  folderMaker dirs;
  std::vector<job> jobs;
  Error stopErr;
  bool stopped = false;
  zip_uint64_t stopAt = zip_uint64_t(n);
  for (size_t i = 0; i < plan.size() && !stopped; i++) {
    placed& e = plan[i];
    Status st;
    switch (e.k) {
      case placed::skip: break;
      case placed::refused: st = fail(e.err); break;
      case placed::folder: st = dirs.make(e.p); break;
      case placed::file:
        st = dirs.make(dirName(e.p));
        if (st) {
          zip_stat_t zs;
          zip_stat_init(&zs);
          zip_uint64_t size = zip_stat_index(za, i, 0, &zs) == 0 && (zs.valid & ZIP_STAT_COMP_SIZE) ? zs.comp_size : 0;
          jobs.push_back({zip_uint64_t(i), e.mode, size});
        }
        break;
    }
    if (!st) stopErr = st.error(), stopped = true, stopAt = i;
  }
  std::vector<placed>().swap(plan);

  // Biggest first, so one large file does not finish alone at the end.
  std::sort(jobs.begin(), jobs.end(), [](const job& a, const job& b) { return a.size > b.size; });
  std::atomic<size_t> next{0};
  std::atomic<zip_uint64_t> firstBad{zip_uint64_t(n)};
  std::mutex errMu;
  Error firstErr;
  auto work = [&](zip_t* h) {
    for (;;) {
      size_t k = next.fetch_add(1);
      if (k >= jobs.size()) return;
      const job& j = jobs[k];
      if (j.index > firstBad.load()) continue;
      Status st;
      if (o.cancelled && o.cancelled()) st = fail(std::string(unpackStopped));
      else if (placed e = place(h, j.index, root); e.k == placed::file) st = extract(h, j.index, e.p, j.mode);
      else st = fail(e.err);  // planned as a file from this very archive: not expected
      if (!st) {
        std::lock_guard lk(errMu);
        if (j.index < firstBad.load()) firstBad = j.index, firstErr = st.error();
      }
    }
  };
  std::vector<std::thread> pool;
  std::vector<zip_t*> handles;
  size_t byBudget = unpackBudget / (handleBytes + perThread);
  unsigned extra = unsigned(std::min({size_t(threads) - 1, std::max<size_t>(jobs.size(), 1) - 1, byBudget}));
  for (unsigned t = 0; t < extra; t++) {
    int err = 0;
    zip_t* h = zip_open(zipPath.c_str(), ZIP_RDONLY, &err);
    if (!h) break;  // fewer threads then; the work is the same
    auto started = startThread([&work, h] { work(h); });
    if (!started) {
      zip_discard(h);
      break;  // no thread to spare: fewer threads too
    }
    handles.push_back(h);
    pool.push_back(std::move(*started));
  }
  work(za);
  for (auto& t : pool) t.join();
  for (auto* h : handles) zip_discard(h);

  if (firstBad.load() < stopAt) return fail(firstErr);
  if (stopped) return fail(stopErr);
  return {};
}
