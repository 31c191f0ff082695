// The tries of one download. Each try sends Range from the bytes on disk only with a strong
// validator (a strong ETag, else Last-Modified) of the answer that began them; a 200 to such a
// request starts the file over. The SHA-256 follows the file's bytes as they are written.
#include "pipeline/download.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "base/fs.h"
#include "base/http.h"
#include "base/lang.h"
#include "base/sha256.h"
#include "base/text.h"
#include "pipeline/file.h"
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
  int fd = osfile::create(p, 0644);
  if (fd < 0) return;
  std::string s = k.url + "\n" + k.validator + "\n";
  (void)writeAll(fd, s.data(), s.size());
  osfile::close(fd);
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

int64_t number(const std::string& s) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 18) return -1;
  return std::stoll(s);
}

// How a try ended, beyond its error.
enum class outcome { done, retry, stop };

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

Result<archiveRecord> download(const std::string& repo, const std::string& url, const std::string& part,
                               const std::string& root, const fetchOptions& o) {
  const std::string info = part + ".url";
  const std::string prefix = format("downloading %s: ", repo.c_str());
  auto forget = [&] {
    osfile::unlink(part);
    osfile::unlink(info);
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
  if (k.url != url || k.validator.empty() || have <= 0 || !hashFile(part, have, hash)) {
    forget();
    hash.reset();
    have = 0;
    k = {url, ""};
  }

  int tries = 1 + int(o.waitsMs.size());
  for (int t = 1;; t++) {
    if (stopped()) return stop();
    int fd = -1;
    int64_t whole = -1;
    bool body = false, room = false;
    auto last = steady::now();
    httpOptions h;
    h.stallMs = o.stallMs;
    h.cancelled = o.cancelled;
    if (have > 0) h.headers = {format("Range: bytes=%lld-", static_cast<long long>(have)), "If-Range: " + k.validator};
    h.head = [&](const httpResponse& r) -> Status {
      int64_t first = 0;
      if (r.status == 206 && parseRange(r.header("content-range"), first, whole) && first == have) {
        fd = osfile::openAppend(part);
      } else if (r.status == 200 || r.status == 206) {
        // A whole answer, or a range we did not ask for: the file starts over.
        forget();
        hash.reset();
        have = 0;
        if (r.status == 206) return fail("the server sent a part that was not asked for");
        whole = number(r.header("content-length"));
        k = {url, validatorOf(r)};
        writeKept(info, k);
        fd = osfile::create(part, 0644);
      } else {
        return {};
      }
      if (fd < 0) return fail(sysError(errno, "open " + part + ": "));
      body = true;
      if (whole >= 0)
        if (auto s = shortOfRoom(dirName(part), root, whole - have, o.keep)) {
          room = true;
          if (o.noRoom) o.noRoom(*s);
          return fail(s->english);
        }
      if (o.progress) o.progress(have, whole);
      return {};
    };
    Error writeErr;
    h.sink = [&](std::string_view chunk) -> Status {
      if (!writeAll(fd, chunk.data(), chunk.size())) {
        writeErr = sysError(errno, "write " + part + ": ");
        return fail(writeErr);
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
    if (fd >= 0) osfile::close(fd);
    if (o.progress && body) o.progress(have, whole);

    Error err;
    outcome next = outcome::retry;
    if (room) {
      forget();
      return fail(r.error());
    }
    if (stopped()) return stop();
    if (r && (r->status == 200 || r->status == 206)) {
      if (whole < 0 || have == whole) {
        std::string sum = hash.hex();
        if (sum.empty()) return fail(prefix + "the checksum could not be made");
        return archiveRecord{sum, r->url, have};
      }
      err = Error(prefix + format("the answer ended after %lld of %lld bytes", static_cast<long long>(have),
                                  static_cast<long long>(whole)));
    } else if (r) {
      err = Error(format("downloading %s: %s", repo.c_str(), r->statusText.c_str()));
      // The server's own trouble passes; any other refusal will answer the same again.
      if (r->status == 416) forget(), have = 0, hash.reset();
      else if (r->status < 500) next = outcome::stop;
    } else if (!writeErr.text.empty()) {
      err = writeErr;
      next = outcome::stop;
    } else {
      err = body ? wrap(prefix, r.error()) : r.error();
    }

    if (next == outcome::stop || t >= tries) {
      forget();
      return fail(err);
    }
    long wait = o.waitsMs[size_t(t - 1)];
    if (o.retrying) o.retrying(err, t, wait);
    for (auto end = steady::now() + std::chrono::milliseconds(wait); steady::now() < end;) {
      if (stopped()) return stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long>(10, wait)));
    }
  }
}

std::string downloadText(const std::string& repo, int64_t got, int64_t total) {
  constexpr int64_t mb = 1024 * 1024;
  if (total < 0) return format(tr("Downloading %s: %lld MB"), repo.c_str(), static_cast<long long>(got / mb));
  return format(tr("Downloading %s: %lld of %lld MB"), repo.c_str(), static_cast<long long>(got / mb),
                static_cast<long long>(total / mb));
}
