// Downloading a GitHub source archive and unpacking it over a folder. The archive goes to a
// temporary file as it arrives and each entry goes to its file as it inflates: neither is
// ever held in memory whole. Nothing here knows the App.
#include "pipeline/fetch.h"

#include <cerrno>
#include <vector>

#include "base/fs.h"
#include "base/http.h"
#include "base/text.h"
#include "pipeline/file.h"
#include "pipeline/unpack.h"

namespace {
// The temporary archive: created on the first good answer, closed then deleted on every way
// out, errors of both ignored.
struct tempZip {
  int fd = -1;
  std::string path;
  Status create() {
    fd = osfile::createUnique(tempDir(), "corvane-", ".zip", path);
    if (fd < 0) return fail(sysFail("create", joinPath(tempDir(), "corvane-*.zip")));
    return {};
  }
  Status write(std::string_view s) {
    if (!osfile::writeAll(fd, s.data(), s.size())) return fail(sysFail("write", path));
    return {};
  }
  ~tempZip() {
    if (fd >= 0) osfile::close(fd);
    if (!path.empty()) osfile::unlink(path);
  }
};
}  // namespace

Status fetch(const std::string& repo, const std::string& ref, const std::string& dest, const fetchOptions& o) {
  if (isDir(joinPath(dest, ".git"))) return {};
  std::string url = githubHost() + "/" + repo + "/archive/" + ref + ".zip";

  tempZip tmp;
  bool copying = false;  // a good answer arrived and its body is being copied
  httpOptions h;
  h.stallMs = o.stallMs;
  h.cancelled = o.cancelled;
  h.head = [&](long code, const std::string&) -> Status {
    if (code != 200) return {};
    if (auto st = tmp.create(); !st) return st;
    copying = true;
    return {};
  };
  h.sink = [&](std::string_view chunk) { return tmp.write(chunk); };

  auto r = httpGet(url, h);
  if (!r) {
    if (copying) return fail(wrap(format("downloading %s: ", repo.c_str()), r.error()));
    return fail(r.error());
  }
  if (r->status != 200) return fail(format("downloading %s: %s", repo.c_str(), r->statusText.c_str()));
  if (tmp.fd < 0)
    if (auto st = tmp.create(); !st) return st;
  return unzip(tmp.path, dest, o);
}

Status extract(zip_t* za, zip_uint64_t index, const std::string& p, unsigned mode) {
  thread_local std::vector<char> buf(1 << 18);
  zip_file_t* f = zip_fopen_index(za, index, 0);
  if (!f) return fail(format("%s: %s", p.c_str(), zip_strerror(za)));
  struct closer {
    zip_file_t* f;
    ~closer() { zip_fclose(f); }
  } fc{f};

  int fd = osfile::create(p, mode);
  if (fd < 0) return fail(sysFail("open", p));
  for (;;) {
    zip_int64_t n = zip_fread(f, buf.data(), buf.size());
    if (n < 0) {
      Error e(format("%s: %s", p.c_str(), zip_file_strerror(f)));
      osfile::close(fd);
      return fail(e);
    }
    if (n == 0) break;
    if (!osfile::writeAll(fd, buf.data(), size_t(n))) {
      Error e = sysFail("write", p);
      osfile::close(fd);
      return fail(e);
    }
  }
  if (osfile::close(fd) != 0) return fail(sysFail("close", p));
  if (osfile::chmod(p, mode) != 0) return fail(sysFail("chmod", p));
  return {};
}

Status unzip(const std::string& zipPath, const std::string& dest, const fetchOptions& o) {
  int err = 0;
  zip_t* za = zip_open(zipPath.c_str(), ZIP_RDONLY, &err);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    Error e(format("%s: %s", zipPath.c_str(), zip_error_strerror(&ze)));
    zip_error_fini(&ze);
    return fail(e);
  }
  struct closer {
    zip_t* za;
    ~closer() { zip_discard(za); }
  } zc{za};

  std::string root = unpackRoot(dest);
  zip_int64_t n = zip_get_num_entries(za, 0);
  unsigned threads = o.threads ? o.threads : unpackThreads();
  if (threads > 1 && n >= 64) return unzipParallel(za, zipPath, root, n, threads, o);

  folderMaker dirs;
  for (zip_int64_t i = 0; i < n; i++) {
    if (o.cancelled && o.cancelled()) return fail(std::string(unpackStopped));
    placed e = place(za, zip_uint64_t(i), root);
    switch (e.k) {
      case placed::skip: continue;
      case placed::refused: return fail(e.err);
      case placed::folder:
        if (auto st = dirs.make(e.p); !st) return st;
        continue;
      case placed::file:
        if (auto st = dirs.make(dirName(e.p)); !st) return st;
        if (auto st = extract(za, zip_uint64_t(i), e.p, e.mode); !st) return st;
        continue;
    }
  }
  return {};
}
