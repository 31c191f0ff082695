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

Result<archiveRecord> download(const std::string& repo, const std::string& url, const std::string& part,
                               const std::string& root, const fetchOptions& o) {
  const std::string info = part + ".url";
  const std::string prefix = format("downloading %s: ", repo.c_str());
  const std::string folder = dirName(part);
  auto forget = [&] {
    osfile::unlink(part);
    osfile::unlink(info);
    doneWith(part);
  };
  auto stopped = [&] { return o.cancelled && o.cancelled(); };
  kept k = readKept(info);
  // A stop keeps the bytes for the next build only when a resume could use them.
  auto stop = [&] {
    if (k.validator.empty()) forget();
    return fail(prefix + std::string(httpStopped));
  };

  sha256 hash;
  int64_t have = osfile::regularSize(part);
  auto startOver = [&] {
    forget();
    hash.reset();
    have = 0;
    k = {url, ""};
    holdUntilDone(part);  // until an answer brings a validator, nothing here could be resumed
  };
  if (k.url != url || k.validator.empty() || have <= 0 || !hashFile(part, have, hash)) startOver();

  int tries = 1 + int(o.waitsMs.size());
  for (int t = 1;;) {
    if (stopped()) return stop();
    unique_fd fd;
    int64_t whole = -1;
    bool body = false;
    tryEnd end;
    Error localErr;
    sentence roomSaid;
    roomWatch watch{folder, o.keep};
    auto last = steady::now();
    httpOptions h;
    h.stallMs = o.stallMs;
    h.cancelled = o.cancelled;
    if (have > 0) h.headers = {format("Range: bytes=%lld-", static_cast<long long>(have)), "If-Range: " + k.validator};
    h.head = [&](const httpResponse& r) -> Status {
      end.status = r.status;
      int64_t first = 0;
      switch (useOfHead(r.status, r.header("content-range"), have, k.validator, validatorOf(r))) {
        case headUse::none: return {};
        case headUse::changed: end.changed = true; return fail("the archive changed on the server");
        case headUse::unasked: startOver(); return fail("the server sent a part that was not asked for");
        case headUse::append:
          parseRange(r.header("content-range"), first, whole);
          fd.reset(openAppend(part, 0644, links::refuse));
          break;
        case headUse::fresh:
          startOver();
          whole = contentLength(r.header("content-length"));
          k = {url, validatorOf(r)};
          writeKept(info, k);
          if (!k.validator.empty()) doneWith(part);  // a resume can use these bytes: they stay
          fd.reset(osfile::create(part, 0644));
          break;
      }
      if (!fd) {
        end.local = errno;
        localErr = sysError(errno, "open " + part + ": ");
        return fail(localErr);
      }
      body = true;
      if (whole >= 0)
        if (auto s = shortOfRoom(folder, root, whole - have, o.keep)) {
          end.room = true;
          roomSaid = *s;
          return fail(s->english);
        }
      if (o.progress) o.progress(have, whole);
      return {};
    };
    h.sink = [&](std::string_view chunk) -> Status {
      if (!watch.take(int64_t(chunk.size()))) {
        // What would be free with this file gone, against what it needs (at least).
        end.room = true;
        int64_t freeWithout = watch.left + have;
        auto withBuild = [&](int64_t n) { return n > INT64_MAX - o.keep ? INT64_MAX : n + o.keep; };
        roomSaid = whole >= 0 ? roomSentence(root, withBuild(whole), freeWithout, o.keep)
                              : roomSentence(root, withBuild(have + int64_t(chunk.size())), freeWithout, o.keep, true);
        return fail(roomSaid.english);
      }
      if (!writeAll(fd.get(), chunk.data(), chunk.size())) {
        end.local = errno;
        localErr = sysError(errno, "write " + part + ": ");
        return fail(localErr);
      }
      hash.update(chunk);
      have += int64_t(chunk.size());
      if (o.progress && steady::now() - last > std::chrono::milliseconds(250)) {
        last = steady::now();
        o.progress(have, whole);
      }
      return {};
    };

    auto r = httpGet(url, h);
    fd.reset();
    if (o.progress && body) o.progress(have, whole);
    if (!end.room && !end.local && stopped()) return stop();
    if (r) end.status = r->status;
    end.cut = !r;
    end.have = have;
    end.whole = whole;
    end.strong = !k.validator.empty();

    Error err;
    outcome next = classify(end);
    if (end.room) err = Error(roomSaid.english);
    else if (end.local) err = localErr;
    else if (r && (r->status == 200 || r->status == 206))
      err = Error(prefix + format("the answer ended after %lld of %lld bytes", static_cast<long long>(have),
                                  static_cast<long long>(whole)));
    else if (r) err = Error(prefix + r->statusText);
    else err = body ? wrap(prefix, r.error()) : r.error();

    switch (next) {
      case outcome::done: {
        std::string sum = hash.hex();
        if (sum.empty()) return fail(prefix + "the checksum could not be made");
        return archiveRecord{sum, r->url, have};
      }
      case outcome::anew: startOver(); continue;
      case outcome::stop:
        forget();
        if (end.room && o.noRoom) o.noRoom(roomSaid);
        else if (auto s = diskSentence(end.local, folder); s && o.local) o.local(*s);
        return fail(err);
      case outcome::again:
      case outcome::resume: break;
    }
    if (t >= tries) {
      forget();
      return fail(err);
    }
    if (next == outcome::again) startOver();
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
