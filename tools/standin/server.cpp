// The stand-in's HTTP side on cpp-httplib: GitHub's paths, its redirect from the archive
// address to the host that serves the bytes, and the faults a test asks for. It answers 404
// for anything it was not given and never reaches past 127.0.0.1 unless told to listen wider.
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/fs.h"
#include "base/text.h"
#include "standin.h"

namespace standin {

struct server::impl {
  httplib::Server http;
  std::mutex life;  // start and stop, one at a time
  std::thread loop;
  std::atomic<bool> ended{false};  // the accept loop has returned
  std::string host;
  int port = 0;

  mutable std::mutex mu;
  std::condition_variable wake;
  bool released = false, stopping = false;
  int held = 0;  // transfers waiting in a stall
  std::atomic<bool> ignoreRange{false}, weak{false}, anyIfRange{false};
  std::atomic<int> unchanged{0};  // 304s answered
  std::map<std::string, std::string> folders, zips, lists;
  std::map<std::pair<std::string, std::string>, std::string> manifests;
  std::map<std::string, fault> faults;
  std::vector<request> asked;
  std::vector<std::string> agents;
  std::string tmpDir;
  int serial = 0;

  // The fault of a path that meets this request; `head` picks the faults answered in place
  // of the content (a status, the limit), the others belong to an archive's body. A fault
  // with a count is used up as it meets requests.
  std::optional<fault> faultFor(const std::string& path, bool head) {
    std::lock_guard lk(mu);
    auto it = faults.find(path);
    if (it == faults.end()) return std::nullopt;
    fault f = it->second;
    if ((f.status != 0 || f.limitReset >= 0) != head) return std::nullopt;
    if (f.times > 0 && --it->second.times == 0) faults.erase(it);
    return f;
  }

  // Answers the fault in place of the content; false when there is none for this request.
  bool answerFault(const httplib::Request& req, httplib::Response& res) {
    auto f = faultFor(req.path, true);
    if (!f) return false;
    if (f->limitReset >= 0) {
      res.status = 403;
      res.set_header("x-ratelimit-limit", "60");
      res.set_header("x-ratelimit-remaining", "0");
      std::string reset = f->resetAs ? f->resetAs : std::to_string(f->limitReset);
      if (!reset.empty()) res.set_header("x-ratelimit-reset", reset);
      res.set_content(R"({"message":"API rate limit exceeded"})", "application/json");
    } else {
      res.status = f->status;
      if (f->endless) endlessBody(res, "text/html", "");
    }
    return true;
  }

  // A body of no announced length that never ends: `first`, then `fill` for ever (zeros
  // when empty), until the client hangs up or the stand-in stops.
  void endlessBody(httplib::Response& res, const char* type, std::string first, char fill = '\0') {
    res.set_chunked_content_provider(type,
                                     [this, first = std::move(first), fill](size_t, httplib::DataSink& sink) mutable {
                                       static const std::string zeros(1 << 16, '\0'), blanks(1 << 16, ' ');
                                       {
                                         std::lock_guard lk(mu);
                                         if (stopping) return false;
                                       }
                                       if (!first.empty() && !sink.write(first.data(), first.size())) return false;
                                       first.clear();
                                       const std::string& more = fill == ' ' ? blanks : zeros;
                                       return sink.write(more.data(), more.size());
                                     });
  }

  // A text body with an ETag of its bytes; 304 when the request already holds it.
  void serveText(const httplib::Request& req, httplib::Response& res, const std::string& body, const char* type) {
    std::string tag = format("\"%zx\"", std::hash<std::string>{}(body));
    res.set_header("ETag", tag);
    if (req.get_header_value("If-None-Match") == tag) {
      unchanged++;
      res.status = 304;
      return;
    }
    res.set_content(body, type);
  }

  // Waits until released or stopping; true when released.
  bool stall() {
    std::unique_lock lk(mu);
    held++;
    wake.wait(lk, [&] { return released || stopping; });
    held--;
    return !stopping;
  }

  bool faulted(const httplib::Request& req, httplib::Response& res);
  void routes();
  void serveBytes(const std::string& file, bool made, std::optional<fault> f, const httplib::Request& req,
                  httplib::Response& res);
};

// Answers a release list's or a manifest's path with its fault, if it has one.
bool server::impl::faulted(const httplib::Request& req, httplib::Response& res) {
  if (answerFault(req, res)) return true;
  auto f = faultFor(req.path, false);
  if (f && f->stall >= 0) {
    if (stall()) return false;  // released: the answer comes late
    res.status = 503;
    return true;
  }
  if (!f || !f->endless) return false;
  // "[" and then blanks for ever: what a reader sees is a list that has not ended yet.
  endlessBody(res, "application/json", "[", ' ');
  return true;
}

void server::impl::routes() {
  http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    std::string agent = req.get_header_value("User-Agent");
    {
      std::lock_guard lk(mu);
      request r{req.path, {}};
      for (const char* h : {"range", "if-range", "if-none-match", "accept", "user-agent"})
        if (req.has_header(h)) r.headers[h] = req.get_header_value(h);
      asked.push_back(std::move(r));
      agents.push_back(agent);
    }
    // GitHub's API host refuses a request that does not say who is asking.
    if (req.path.starts_with("/repos/") && agent.empty()) {
      res.status = 403;
      res.set_content(std::string(noAgentAnswer), "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // The archive address answers with a redirect, as GitHub's web host does.
  http.Get(R"(^/([^/]+)/([^/]+)/archive/(.+)\.zip$)", [this](const httplib::Request& req, httplib::Response& res) {
    std::string repo = req.matches[1].str() + "/" + req.matches[2].str();
    if (answerFault(req, res)) return;
    {
      std::lock_guard lk(mu);
      if (!folders.count(repo) && !zips.count(repo)) {
        res.status = 404;
        res.set_content("Not Found", "text/plain");
        return;
      }
    }
    res.status = 302;
    res.set_header("Location", "/codeload/" + repo + "/zip/" + req.matches[3].str());
  });

  http.Get(R"(^/codeload/([^/]+)/([^/]+)/zip/(.+)$)", [this](const httplib::Request& req, httplib::Response& res) {
    std::string name = req.matches[2].str(), ref = req.matches[3].str();
    std::string repo = req.matches[1].str() + "/" + name;
    auto f = faultFor("/" + repo + "/archive/" + ref + ".zip", false);
    std::string folder, ready, file;
    {
      std::lock_guard lk(mu);
      if (auto it = zips.find(repo); it != zips.end())
        ready = it->second;
      else if (auto it2 = folders.find(repo); it2 != folders.end())
        folder = it2->second;
      file = joinPath(tmpDir, format("archive-%d.zip", ++serial));
    }
    if (!ready.empty()) return serveBytes(ready, false, f, req, res);
    if (folder.empty()) {
      res.status = 404;
      return;
    }
    std::string top = name + "-" + replaceAll(ref, "/", "-");
    if (auto st = makeArchive(folder, top, file); !st) {
      res.status = 500;
      res.set_content(st.error().text, "text/plain");
      return;
    }
    serveBytes(file, true, f, req, res);
  });

  http.Get(R"(^/repos/([^/]+)/([^/]+)/releases$)", [this](const httplib::Request& req, httplib::Response& res) {
    if (faulted(req, res)) return;
    std::string repo = req.matches[1].str() + "/" + req.matches[2].str(), body;
    {
      std::lock_guard lk(mu);
      auto it = lists.find(repo);
      if (it == lists.end()) {
        res.status = 404;
        res.set_content(R"({"message":"Not Found"})", "application/json");
        return;
      }
      body = it->second;
    }
    size_t perPage = 30;
    if (req.has_param("per_page")) perPage = size_t(std::max(1L, std::atol(req.get_param_value("per_page").c_str())));
    auto j = nlohmann::json::parse(body, nullptr, false);
    if (!j.is_discarded() && j.is_array() && j.size() > perPage) {
      j.erase(j.begin() + long(perPage), j.end());
      body = j.dump();
    }
    serveText(req, res, body, "application/json; charset=utf-8");
  });

  http.Get(R"(^/([^/]+)/([^/]+)/(.+)/launcher/launcher\.json$)",
           [this](const httplib::Request& req, httplib::Response& res) {
             if (faulted(req, res)) return;
             std::string repo = req.matches[1].str() + "/" + req.matches[2].str();
             std::lock_guard lk(mu);
             auto it = manifests.find({repo, req.matches[3].str()});
             if (it == manifests.end()) {
               res.status = 404;
               res.set_content("404: Not Found", "text/plain");
               return;
             }
             serveText(req, res, it->second, "text/plain; charset=utf-8");
           });
}

// Streams a file from disk in pieces, applying a cut or a stall (at offsets of the whole
// file). A ready file has a strong ETag and honours "Range: bytes=N-" guarded by If-Range; a
// made one, like codeload's, has a weak ETag and always answers whole.
void server::impl::serveBytes(const std::string& file, bool made, std::optional<fault> f, const httplib::Request& req,
                              httplib::Response& res) {
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) {
    res.status = 500;
    return;
  }
  std::fseek(in, 0, SEEK_END);
  long long size = std::ftell(in);
  struct stat sb {};
  ::fstat(::fileno(in), &sb);
  if (f && f->endless) {
    std::fclose(in);
    if (made) ::unlink(file.c_str());
    return endlessBody(res, "application/zip", "");
  }
  std::string tag = format("\"%lld-%lld\"", size, (long long)sb.st_mtim.tv_nsec + sb.st_mtime * 1000000000LL);
  if (made)
    tag = "W/\"" + baseName(file) + "\"";
  else if (weak)
    tag = "W/" + tag;
  res.set_header("ETag", tag);
  // Ranges are ours to answer: httplib's own handling knows nothing of If-Range.
  const_cast<httplib::Request&>(req).ranges.clear();
  long long from = 0;
  std::string range = req.get_header_value("Range"), ifRange = req.get_header_value("If-Range");
  if (!made && !ignoreRange && range.starts_with("bytes=") && range.back() == '-' &&
      (ifRange.empty() || ifRange == tag || anyIfRange)) {
    from = std::atoll(range.c_str() + 6);
    if (from >= size) {
      std::fclose(in);
      res.status = 416;
      res.set_header("Content-Range", format("bytes */%lld", size));
      return;
    }
    if (from > 0) {
      res.status = 206;
      res.set_header("Content-Range", format("bytes %lld-%lld/%lld", from, size - 1, size));
    }
  }
  if (!made) res.set_header("Accept-Ranges", "bytes");
  long long cut = f ? f->cut : -1, stallAt = f ? f->stall : -1;
  if (f && f->cutAt >= 0) cut = (long long)(double(size) * f->cutAt);
  // A length the body does not keep to: the bytes there are, then the end of the connection.
  size_t announced = f && f->announce ? size_t(f->announce) : size_t(size - from);
  if (f && f->announce) cut = size;
  res.set_content_provider(
      announced, "application/zip",
      [this, in, cut, stallAt, from](size_t offset, size_t length, httplib::DataSink& sink) {
        long long at = from + (long long)offset, limit = at + (long long)std::min<size_t>(length, 1 << 16);
        if (cut >= 0 && at >= cut) return false;
        if (stallAt >= 0 && at >= stallAt && !stall()) return false;
        if (cut >= 0) limit = std::min(limit, cut);
        if (stallAt > at) limit = std::min(limit, stallAt);
        std::vector<char> buf(size_t(limit - at));
        std::fseek(in, long(at), SEEK_SET);
        size_t n = std::fread(buf.data(), 1, buf.size(), in);
        if (n == 0) return false;
        return sink.write(buf.data(), n);
      },
      [in, file, made](bool) {
        std::fclose(in);
        if (made) ::unlink(file.c_str());
      });
}

server::server() : d(std::make_unique<impl>()) {
  char tmpl[] = "/tmp/corvane-standin-XXXXXX";
  if (char* t = ::mkdtemp(tmpl)) d->tmpDir = t;
  // The accept loop wakes this often to see whether it was stopped, so a stop that closes
  // the socket between its check and its accept still ends it.
  d->http.set_idle_interval(0, 100000);
  d->routes();
}

server::~server() {
  stop();
  std::error_code ec;
  if (!d->tmpDir.empty()) std::filesystem::remove_all(d->tmpDir, ec);
}

Result<int> server::start(const std::string& host, int port) {
  std::lock_guard life(d->life);
  if (d->loop.joinable()) return std::unexpected(Error("the stand-in is listening already"));
  d->host = host;
  if (port == 0)
    port = d->http.bind_to_any_port(host);
  else if (!d->http.bind_to_port(host, port))
    port = -1;
  if (port <= 0) return std::unexpected(Error(format("cannot listen on %s", host.c_str())));
  d->port = port;
  {
    std::lock_guard lk(d->mu);
    d->stopping = false;
  }
  d->ended = false;
  d->loop = std::thread([this] {
    d->http.listen_after_bind();
    d->ended = true;
  });
  // cpp-httplib drops a stop() that comes before its accept loop runs, and the join in stop
  // would then wait for ever: return only once the loop is running (or has given up).
  while (!d->http.is_running() && !d->ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!d->http.is_running()) {
    d->loop.join();
    return std::unexpected(Error(format("cannot listen on %s", host.c_str())));
  }
  return port;
}

void server::stop() {
  std::lock_guard life(d->life);
  {
    std::lock_guard lk(d->mu);
    d->stopping = true;
  }
  d->wake.notify_all();
  d->http.stop();
  if (d->loop.joinable()) d->loop.join();
}

int server::port() const { return d->port; }
std::string server::url() const { return format("http://%s:%d", d->host.c_str(), d->port); }

void server::repo(const std::string& repo, const std::string& folder) {
  std::lock_guard lk(d->mu);
  d->folders[repo] = folder;
}
void server::zip(const std::string& repo, const std::string& file) {
  std::lock_guard lk(d->mu);
  d->zips[repo] = file;
}
void server::releases(const std::string& repo, std::string list) {
  std::lock_guard lk(d->mu);
  d->lists[repo] = std::move(list);
}
void server::manifest(const std::string& repo, const std::string& tag, std::string body) {
  std::lock_guard lk(d->mu);
  d->manifests[{repo, tag}] = std::move(body);
}
void server::fail(const std::string& path, fault f) {
  std::lock_guard lk(d->mu);
  d->faults[path] = f;
}
void server::clearFaults() {
  std::lock_guard lk(d->mu);
  d->faults.clear();
}
void server::ignoreRanges(bool on) { d->ignoreRange = on; }
void server::weakTags(bool on) { d->weak = on; }
void server::ignoreIfRange(bool on) { d->anyIfRange = on; }
int server::notModified() const { return d->unchanged; }
void server::release() {
  {
    std::lock_guard lk(d->mu);
    d->released = true;
  }
  d->wake.notify_all();
}
std::vector<std::string> server::requests() const {
  std::lock_guard lk(d->mu);
  std::vector<std::string> out;
  for (auto& r : d->asked) out.push_back(r.path);
  return out;
}
std::vector<request> server::asked() const {
  std::lock_guard lk(d->mu);
  return d->asked;
}
int server::stalled() const {
  std::lock_guard lk(d->mu);
  return d->held;
}
std::vector<std::string> server::userAgents() const {
  std::lock_guard lk(d->mu);
  return d->agents;
}

}  // namespace standin
