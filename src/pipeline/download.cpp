// The tries of one download. Each try sends Range from the bytes on disk only with a strong
// validator (a strong ETag, else Last-Modified) of the answer that began them, and takes a
// 206 only under that validator; a 200 to such a request starts the file over. The SHA-256
// follows the file's bytes as they are written. While the bytes on disk could not be
// resumed, the window's close removes them.
#include "pipeline/download.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>

#include "base/file.h"
#include "base/fs.h"
#include "base/lang.h"
#include "base/leftovers.h"
#include "base/sha256.h"
#include "base/text.h"
#include "net/http.h"
#include "pipeline/disk.h"
#include "pipeline/room.h"
#include "pipeline/unpack.h"

namespace {
using steady = std::chrono::steady_clock;

// What the file beside the archive records: the address asked for and the validator of the
// answer whose bytes the archive holds.
struct kept {
  std::string url, validator;
};

kept readKept(const std::string& p) {
  // Our own small file; anything larger or not a regular file is not ours to trust.
  long long n = osfile::regularSize(p);
  if (n < 0 || n > 64 * 1024) return {};
  auto t = readFile(p);
  if (!t) return {};
  auto nl = t->find('\n');
  if (nl == std::string::npos) return {};
  auto end = t->find('\n', nl + 1);
  return {t->substr(0, nl), t->substr(nl + 1, end == std::string::npos ? std::string::npos : end - nl - 1)};
}

void writeKept(const std::string& p, const kept& k) {
  unique_fd fd(osfile::create(p, 0644));
  if (!fd) return;
  std::string s = k.url + "\n" + k.validator + "\n";
  (void)writeAll(fd.get(), s.data(), s.size());
}

// A strong ETag guards a resume; a weak one (W/"...") cannot, Last-Modified can.
std::string validatorOf(const httpResponse& h) {
  std::string tag = h.header("etag");
  if (!tag.empty() && !tag.starts_with("W/")) return tag;
  return h.header("last-modified");
}

// "bytes 400-999/1000": the first byte and the whole size (-1 when "*").
bool parseRange(const std::string& s, int64_t& first, int64_t& whole) {
  long long a = 0, b = 0, c = 0;
  if (std::sscanf(s.c_str(), "bytes %lld-%lld/%lld", &a, &b, &c) == 3) return first = a, whole = c, true;
  if (std::sscanf(s.c_str(), "bytes %lld-%lld/*", &a, &b) == 2) return first = a, whole = -1, true;
  return false;
}

// Hashes the bytes already on disk; false when they cannot be read whole.
bool hashFile(const std::string& p, int64_t n, sha256& h) {
  std::FILE* f = osfile::openRead(p);
  if (!f) return false;
  std::vector<char> buf(1 << 16);
  int64_t left = n;
  while (left > 0) {
    size_t got = std::fread(buf.data(), 1, size_t(std::min<int64_t>(left, int64_t(buf.size()))), f);
    if (got == 0) break;
    h.update(std::string_view(buf.data(), got));
    left -= int64_t(got);
  }
  std::fclose(f);
  return left == 0;
}
}  // namespace

int64_t contentLength(const std::string& s) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return -1;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc::result_out_of_range) return INT64_MAX;  // too large to read is too large
  return ec == std::errc() ? v : -1;
}

headUse useOfHead(long status, const std::string& contentRange, int64_t have, const std::string& sent,
                  const std::string& got) {
  if (status == 200) return headUse::fresh;
  if (status != 206) return headUse::none;
  int64_t first = -1, whole = -1;
  if (have <= 0 || !parseRange(contentRange, first, whole) || first != have) return headUse::unasked;
  // A server that ignores If-Range answers a part of whatever it holds now.
  return got == sent ? headUse::append : headUse::changed;
}

outcome classify(const tryEnd& e) {
  if (e.room || e.local != 0) return outcome::stop;
  if (e.changed) return outcome::anew;
  auto later = e.strong && e.have > 0 ? outcome::resume : outcome::again;
  if (e.cut) return later;
  if (e.status == 200 || e.status == 206) return e.whole < 0 || e.have == e.whole ? outcome::done : later;
  // The bytes on disk are no start of the file the server holds now.
  if (e.status == 416) return outcome::again;
  // The server's own trouble passes; any other refusal will answer the same again.
  return e.status >= 500 ? later : outcome::stop;
}

namespace {
// The bytes on disk and what is kept beside them, across the tries of one download.
struct partFile {
  std::string part, info, url;
  kept k;
  sha256 hash;
  int64_t have = 0;

  partFile(const std::string& part, const std::string& url) : part(part), info(part + ".url"), url(url) {}

  void forget() {
    osfile::unlink(part);
    osfile::unlink(info);
    doneWith(part);
  }
  void startOver() {
    forget();
    hash.reset();
    have = 0;
    k = {url, ""};
    holdUntilDone(part);  // until an answer brings a validator, nothing here could be resumed
  }
};

// One try: the request from the bytes on disk, what its answer's head and body do to them,
// and how it ended.
struct attempt {
  partFile& f;
  const fetchOptions& o;
  const std::string &folder, &root;
  unique_fd fd;
  int64_t whole = -1;
  bool body = false;  // the answer's body was taken
  tryEnd end;
  Error localErr;
  sentence roomSaid;
  roomWatch watch;
  steady::time_point last = steady::now();

  attempt(partFile& f, const fetchOptions& o, const std::string& folder, const std::string& root)
      : f(f), o(o), folder(folder), root(root), watch{folder, o.keep} {}

  Status head(const httpResponse& r) {
    end.status = r.status;
    int64_t first = 0;
    switch (useOfHead(r.status, r.header("content-range"), f.have, f.k.validator, validatorOf(r))) {
      case headUse::none:
        return {};
      case headUse::changed:
        end.changed = true;
        return fail("the archive changed on the server");
      case headUse::unasked:
        f.startOver();
        return fail("the server sent a part that was not asked for");
      case headUse::append:
        parseRange(r.header("content-range"), first, whole);
        fd.reset(openAppend(f.part, 0644, links::refuse));
        break;
      case headUse::fresh:
        f.startOver();
        whole = contentLength(r.header("content-length"));
        f.k = {f.url, validatorOf(r)};
        writeKept(f.info, f.k);
        if (!f.k.validator.empty()) doneWith(f.part);  // a resume can use these bytes: they stay
        fd.reset(osfile::create(f.part, 0644));
        break;
    }
    if (!fd) {
      end.local = errno;
      localErr = sysError(errno, "open " + f.part + ": ");
      return fail(localErr);
    }
    body = true;
    if (whole >= 0)
      if (auto s = shortOfRoom(folder, root, whole - f.have, o.keep)) {
        end.room = true;
        roomSaid = *s;
        return fail(s->english);
      }
    if (o.progress) o.progress(f.have, whole);
    return {};
  }

  Status sink(std::string_view chunk) {
    if (!watch.take(int64_t(chunk.size()))) {
      // What would be free with this file gone, against what it needs (at least).
      end.room = true;
      int64_t freeWithout = watch.left + f.have;
      auto withBuild = [&](int64_t n) { return n > INT64_MAX - o.keep ? INT64_MAX : n + o.keep; };
      roomSaid = whole >= 0 ? roomSentence(root, withBuild(whole), freeWithout, o.keep)
                            : roomSentence(root, withBuild(f.have + int64_t(chunk.size())), freeWithout, o.keep, true);
      return fail(roomSaid.english);
    }
    if (!writeAll(fd.get(), chunk.data(), chunk.size())) {
      end.local = errno;
      localErr = sysError(errno, "write " + f.part + ": ");
      return fail(localErr);
    }
    f.hash.update(chunk);
    f.have += int64_t(chunk.size());
    if (o.progress && steady::now() - last > std::chrono::milliseconds(250)) {
      last = steady::now();
      o.progress(f.have, whole);
    }
    return {};
  }

  // The request, from the bytes on disk under their validator when there are any.
  Result<httpResponse> run() {
    httpOptions h;
    h.stallMs = o.stallMs;
    h.cancelled = o.cancelled;
    if (f.have > 0)
      h.headers = {format("Range: bytes=%lld-", static_cast<long long>(f.have)), "If-Range: " + f.k.validator};
    h.head = [this](const httpResponse& r) { return head(r); };
    h.sink = [this](std::string_view chunk) { return sink(chunk); };
    auto r = httpGet(f.url, h);
    fd.reset();
    if (o.progress && body) o.progress(f.have, whole);
    if (r) end.status = r->status;
    end.cut = !r;
    end.have = f.have;
    end.whole = whole;
    end.strong = !f.k.validator.empty();
    return r;
  }

  // What a try that did not end whole reports.
  Error error(const Result<httpResponse>& r, const std::string& prefix) const {
    if (end.room) return Error(roomSaid.english);
    if (end.local) return localErr;
    if (r && (r->status == 200 || r->status == 206))
      return Error(prefix + format("the answer ended after %lld of %lld bytes", static_cast<long long>(f.have),
                                   static_cast<long long>(whole)));
    if (r) return Error(prefix + r->statusText);
    return body ? wrap(prefix, r.error()) : r.error();
  }
};
}  // namespace

step afterTry(outcome next, int t, int tries) {
  switch (next) {
    case outcome::done:
      return step::finish;
    case outcome::anew:
      return step::anewNow;
    case outcome::stop:
      return step::stop;
    case outcome::again:
    case outcome::resume:
      break;
  }
  if (t >= tries) return step::giveUp;
  return next == outcome::again ? step::waitAnew : step::waitResume;
}

Result<archiveRecord> download(const std::string& repo, const std::string& url, const std::string& part,
                               const std::string& root, const fetchOptions& o) {
  const std::string prefix = format("downloading %s: ", repo.c_str());
  const std::string folder = dirName(part);
  auto stopped = [&] { return o.cancelled && o.cancelled(); };
  partFile f(part, url);
  f.k = readKept(f.info);
  // A stop keeps the bytes for the next build only when a resume could use them.
  auto stop = [&] {
    if (f.k.validator.empty()) f.forget();
    return fail(prefix + std::string(httpStopped));
  };
  f.have = osfile::regularSize(part);
  if (f.k.url != url || f.k.validator.empty() || f.have <= 0 || !hashFile(part, f.have, f.hash)) f.startOver();

  int tries = 1 + int(o.waitsMs.size());
  for (int t = 1;;) {
    if (stopped()) return stop();
    attempt a(f, o, folder, root);
    auto r = a.run();
    if (!a.end.room && !a.end.local && stopped()) return stop();

    Error err = a.error(r, prefix);
    switch (afterTry(classify(a.end), t, tries)) {
      case step::finish: {
        std::string sum = f.hash.hex();
        if (sum.empty()) return fail(prefix + "the checksum could not be made");
        return archiveRecord{sum, r->url, f.have};
      }
      case step::anewNow:
        f.startOver();
        continue;
      case step::stop:
        f.forget();
        if (a.end.room && o.noRoom)
          o.noRoom(a.roomSaid);
        else if (auto s = diskSentence(a.end.local, folder); s && o.local)
          o.local(*s);
        return fail(err);
      case step::giveUp:
        f.forget();
        return fail(err);
      case step::waitAnew:
        f.startOver();
        break;
      case step::waitResume:
        break;
    }
    long wait = o.waitsMs[size_t(t - 1)];
    if (o.retrying) o.retrying(err, t, wait);
    for (auto until = steady::now() + std::chrono::milliseconds(wait); steady::now() < until;) {
      if (stopped()) return stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long>(10, wait)));
    }
    t++;
  }
}

std::string downloadText(const std::string& repo, int64_t got, int64_t total) {
  constexpr int64_t kb = 1024, mb = 1024 * 1024;
  auto n = [](int64_t v, int64_t unit) { return static_cast<long long>(v / unit); };
  // Under one MB the size reads in kB, so a small archive does not read "0 of 0 MB".
  if (total < 0 && got < mb) return format(tr("Downloading %s: %lld kB"), repo.c_str(), n(got, kb));
  if (total < 0) return format(tr("Downloading %s: %lld MB"), repo.c_str(), n(got, mb));
  if (total < mb) return format(tr("Downloading %s: %lld of %lld kB"), repo.c_str(), n(got, kb), n(total, kb));
  return format(tr("Downloading %s: %lld of %lld MB"), repo.c_str(), n(got, mb), n(total, mb));
}
