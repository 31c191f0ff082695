// Downloading a GitHub source archive and unpacking it over a folder. The archive goes to a
// file beside the build root as it arrives and each entry goes to its file as it inflates:
// neither is ever held in memory whole. Nothing here knows the App.
#include "pipeline/fetch.h"

#include <cerrno>
#include <vector>

#include "base/fs.h"
#include "net/http.h"
#include "base/text.h"
#include "base/leftovers.h"
#include "pipeline/disk.h"
#include "pipeline/download.h"
#include "base/file.h"
#include "pipeline/longpath.h"
#include "pipeline/record.h"
#include "pipeline/room.h"
#include "pipeline/unpack.h"

namespace {
// The archive reader's own words at the end of "path: words".
std::string afterLastColon(const std::string& text) {
  size_t at = text.rfind(": ");
  return at == std::string::npos ? text : text.substr(at + 2);
}
}  // namespace

std::string keptArchive(const std::string& root, const std::string& repo) {
  // Named by the repository alone, so a source never keeps more than one.
  return joinPath(root, ".downloads", slug(repo) + ".zip");
}

Result<archiveRecord> fetch(const std::string& repo, const std::string& ref, const std::string& dest,
                            const fetchOptions& o) {
  if (isDir(joinPath(dest, ".git"))) return archiveRecord{};
  if (o.fixedRef) {
    if (auto had = readRecord(unpackRoot(dest)); had && stillAt(*had, unpackRoot(dest), ref))
      return archiveRecord{had->sha256, had->url, had->archiveSize, true};
  }
  std::string root = o.root.empty() ? dirName(unpackRoot(dest)) : o.root;
  std::string part = keptArchive(root, repo);
  // What is wrong here is this computer's, and no later try would mend it.
  auto local = [&](const Error& e, const std::string& where) {
    if (!o.local) return;
    if (auto s = diskSentence(e, where))
      o.local(*s);
    else
      o.local(damagedSentence(repo, afterLastColon(e.text)));
  };
  if (auto st = makeDirs(dirName(part)); !st) {
    Error e = wrap("mkdir " + dirName(part) + ": ", st.error());
    local(e, dirName(part));
    return fail(e);
  }
  std::string url = githubHost() + "/" + repo + "/archive/" + ref + ".zip";
  auto rec = download(repo, url, part, root, o);
  if (!rec) return rec;

  // From here the archive is whole and only unpacking is left: it goes on every way out,
  // and a window closed meanwhile removes it in the task's place.
  holdUntilDone(part);
  struct done {
    std::string p;
    ~done() {
      osfile::unlink(p);
      osfile::unlink(p + ".url");
      doneWith(p);
    }
  } gone{part};

  // The same bytes as the folder holds, every file still as written: nothing to unpack.
  unpackFrom from{ref, rec->sha256, rec->url, rec->size};
  if (untouchedSince(unpackRoot(dest), from)) return rec;
  // One read of the directory serves the checks and the unpack.
  auto idx = readIndex(part);
  if (!idx) {
    if (!(o.cancelled && o.cancelled())) local(idx.error(), dest);
    return fail(idx.error());
  }
  int64_t need = unpackNeeds(*idx, dest);
  std::optional<longest> past;
  if (o.windowsPaths) past = pastLimit(*idx, unpackRoot(dest));
  if (auto s = shortOfRoom(dest, root, need, o.keep)) {
    if (o.noRoom) o.noRoom(*s);
    return fail(s->english);
  }
  if (past) {
    sentence s = tooLongSentence(*past);
    if (o.tooLong) o.tooLong(s);
    return fail(s.english + " (" + past->path + ")");
  }
  unsigned threads = o.threads ? o.threads : unpackThreads();
  if (auto st = unpackArchive(*idx, unpackRoot(dest), threads, o, from); !st) {
    if (!(o.cancelled && o.cancelled())) local(st.error(), dest);
    return fail(st.error());
  }
  return rec;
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
  if (fd < 0) return fail(sysError(errno, "open " + p + ": "));
  for (;;) {
    zip_int64_t n = zip_fread(f, buf.data(), buf.size());
    // A file whose data failed its checksum or could not be written whole is no file of
    // the source: none is left behind.
    if (n < 0) {
      Error e(format("%s: %s", p.c_str(), zip_file_strerror(f)));
      osfile::close(fd);
      osfile::unlink(p);
      return fail(e);
    }
    if (n == 0) break;
    if (!writeAll(fd, buf.data(), size_t(n))) {
      Error e = sysError(errno, "write " + p + ": ");
      osfile::close(fd);
      osfile::unlink(p);
      return fail(e);
    }
  }
  if (osfile::close(fd) != 0) return fail(sysError(errno, "close " + p + ": "));
  if (osfile::chmod(p, mode) != 0) return fail(sysError(errno, "chmod " + p + ": "));
  return {};
}

Status unzip(const std::string& zipPath, const std::string& dest, const fetchOptions& o) {
  return unzipFrom(zipPath, dest, o, {});
}
