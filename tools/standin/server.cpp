// The stand-in's HTTP side on cpp-httplib: GitHub's paths, its redirect from the archive
// address to the host that serves the bytes, and the faults a test asks for. It answers 404
// for anything it was not given and never reaches past 127.0.0.1 unless told to listen wider.
#include <httplib.h>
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
  std::map<std::string, std::string> folders, zips, lists;
  std::map<std::pair<std::string, std::string>, std::string> manifests;
  std::map<std::string, fault> faults;
  std::vector<std::string> asked, agents;
  std::string tmpDir;
  int serial = 0;

  std::optional<fault> faultFor(const std::string& path) {
    std::lock_guard lk(mu);
    auto it = faults.find(path);
    if (it == faults.end()) return std::nullopt;
    return it->second;
  }

  // Waits until released or stopping; true when released.
  bool stall() {
    std::unique_lock lk(mu);
    held++;
    wake.wait(lk, [&] { return released || stopping; });
    held--;
    return !stopping;
  }

  bool faulted(const std::string& path, httplib::Response& res);
  void routes();
  void serveBytes(const std::string& file, bool removeAfter, std::optional<fault> f, httplib::Response& res);
};

// Answers a release list's or a manifest's path with its fault, if it has one.
bool server::impl::faulted(const std::string& path, httplib::Response& res) {
  auto f = faultFor(path);
  if (!f) return false;
  if (f->status) {
    res.status = f->status;
    return true;
  }
  if (!f->endless) return false;
  // "[" and then blanks for ever: what a reader sees is a list that has not ended yet.
  res.set_chunked_content_provider("application/json", [this, first = true](size_t, httplib::DataSink& sink) mutable {
    static const std::string blanks(1 << 16, ' ');
    {
      std::lock_guard lk(mu);
      if (stopping) return false;
    }
    if (first && !sink.write("[", 1)) return false;
    first = false;
    return sink.write(blanks.data(), blanks.size());
  });
  return true;
}

void server::impl::routes() {
  http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    std::string agent = req.get_header_value("User-Agent");
    {
      std::lock_guard lk(mu);
      asked.push_back(req.path);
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
    if (auto f = faultFor(req.path); f && f->status) {
      res.status = f->status;
      return;
    }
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
    auto f = faultFor("/" + repo + "/archive/" + ref + ".zip");
    std::string folder, ready, file;
    {
      std::lock_guard lk(mu);
      if (auto it = zips.find(repo); it != zips.end()) ready = it->second;
      else if (auto it2 = folders.find(repo); it2 != folders.end()) folder = it2->second;
      file = joinPath(tmpDir, format("archive-%d.zip", ++serial));
    }
    if (!ready.empty()) return serveBytes(ready, false, f, res);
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
    serveBytes(file, true, f, res);
  });

  http.Get(R"(^/repos/([^/]+)/([^/]+)/releases$)", [this](const httplib::Request& req, httplib::Response& res) {
    if (faulted(req.path, res)) return;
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
    res.set_content(body, "application/json; charset=utf-8");
  });

  http.Get(R"(^/([^/]+)/([^/]+)/(.+)/launcher/launcher\.json$)", [this](const httplib::Request& req, httplib::Response& res) {
    if (faulted(req.path, res)) return;
    std::string repo = req.matches[1].str() + "/" + req.matches[2].str();
    std::lock_guard lk(mu);
    auto it = manifests.find({repo, req.matches[3].str()});
    if (it == manifests.end()) {
      res.status = 404;
      res.set_content("404: Not Found", "text/plain");
      return;
    }
    res.set_content(it->second, "text/plain; charset=utf-8");
  });
}

// Streams a file from disk in pieces, applying a cut or a stall.
void server::impl::serveBytes(const std::string& file, bool removeAfter, std::optional<fault> f, httplib::Response& res) {
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) {
    res.status = 500;
    return;
  }
  std::fseek(in, 0, SEEK_END);
  long long size = std::ftell(in);
  long long cut = f ? f->cut : -1, stallAt = f ? f->stall : -1;
  res.set_content_provider(
      size_t(size), "application/zip",
      [this, in, cut, stallAt](size_t offset, size_t length, httplib::DataSink& sink) {
        long long at = (long long)offset, limit = at + (long long)std::min<size_t>(length, 1 << 16);
        if (cut >= 0 && at >= cut) return false;
        if (stallAt >= 0 && at >= stallAt && !stall()) return false;
        if (cut >= 0) limit = std::min(limit, cut);
        if (stallAt > at) limit = std::min(limit, stallAt);
        std::vector<char> buf(size_t(limit - (long long)offset));
        std::fseek(in, long(offset), SEEK_SET);
        size_t n = std::fread(buf.data(), 1, buf.size(), in);
        if (n == 0) return false;
        return sink.write(buf.data(), n);
      },
      [in, file, removeAfter](bool) {
        std::fclose(in);
        if (removeAfter) ::unlink(file.c_str());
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
  if (port == 0) port = d->http.bind_to_any_port(host);
  else if (!d->http.bind_to_port(host, port)) port = -1;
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
void server::release() {
  {
    std::lock_guard lk(d->mu);
    d->released = true;
  }
  d->wake.notify_all();
}
std::vector<std::string> server::requests() const {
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
