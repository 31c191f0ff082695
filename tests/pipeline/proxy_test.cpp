// The proxy environment as libcurl reads it, for every kind of request the launcher sends:
// a release list, a manifest and a source archive with its redirect, through a small forward
// proxy for plain http on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "base/fs.h"
#include "base/text.h"
#include "catalog/releases.h"
#include "pipeline/fetch.h"
#include "standin.h"
#include "support.h"
#include "tree.h"

namespace {
// Reads from fd until `end` is in `into` or the peer stops; false on a timeout or an error.
bool readUntil(int fd, std::string& into, std::string_view end) {
  // The whole buffer is searched each time, so an `end` split between two reads is still found.
  while (into.find(end) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) return false;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A peer that closes before `end` arrives gives n == 0 and false as well. The size is tested
    // before appending, so `into` can pass 64 KB by at most one buffer.
    if (n <= 0 || into.size() > (64 << 10)) return false;
    into.append(buf, size_t(n));
  }
  return true;
}

// Returns a connected loopback socket that the caller must close, or -1.
int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void sendAll(int fd, std::string_view s) {
  while (!s.empty()) {
    // `send` may take just part of the data, hence the loop. Without MSG_NOSIGNAL, writing to a
    // peer that has closed would raise SIGPIPE and end the whole test process.
    ssize_t n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    s.remove_prefix(size_t(n));
  }
}

// One request per connection: "GET http://127.0.0.1:PORT/path HTTP/1.1" is noted (its path
// without the query), sent on with "Connection: close", and the answer copied back until the
// server closes; then the client's connection is closed too.
class forwardProxy {
 public:
  // The port is left at 0, so the system picks a free one and `getsockname` reads it back. The
  // thread starts last, once the socket is listening and `port_` is set.
  forwardProxy() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&sa), len), 0);
    EXPECT_EQ(::listen(fd_, 16), 0);
    EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len), 0);
    port_ = ntohs(sa.sin_port);
    loop_ = std::thread([this] { run(); });
  }
  ~forwardProxy() {
    // The order matters: the loop notices the flag after at most one 50 ms poll when idle, and the
    // socket is closed only after the join, when the thread can no longer use it.
    stop_ = true;
    loop_.join();
    ::close(fd_);
  }
  std::string url() const { return format("http://127.0.0.1:%d", port_); }
  // Returns a copy under the lock, because the proxy's thread may be appending meanwhile.
  std::vector<std::string> seen() {
    std::lock_guard lk(mu_);
    return seen_;
  }

 private:
  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) != 1) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      // Served on the loop's own thread, so connections are handled one after another and `seen_`
      // keeps their order.
      serve(c);
      ::close(c);
    }
  }
  void serve(int c) {
    std::string req;
    if (!readUntil(c, req, "\r\n\r\n")) return;
    // Splitting at '\n' leaves a '\r' on the lines, which the later `trim` calls take off.
    auto lines = split(req.substr(0, req.find("\r\n\r\n")), '\n');
    auto first = split(trim(lines[0]), ' ');
    const std::string scheme = "http://";
    // A client sends a proxy the full URL for plain http; any other form, such as CONNECT, gets a
    // 400.
    if (first.size() != 3 || !first[1].starts_with(scheme)) return sendAll(c, "HTTP/1.1 400 Bad Request\r\n\r\n");
    std::string rest = first[1].substr(scheme.size());
    std::string hostPort = rest.substr(0, rest.find('/')), path = rest.substr(hostPort.size());
    {
      std::lock_guard lk(mu_);
      // Noted before anything is sent on, so a request is already in the list when its client gets
      // the answer.
      seen_.push_back(path.substr(0, path.find('?')));
    }
    // Just the port is taken from the URL; the connection goes to loopback whatever host it names.
    int up = connectTo(std::atoi(hostPort.substr(hostPort.find(':') + 1).c_str()));
    if (up < 0) return sendAll(c, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    std::string out = first[0] + " " + path + " HTTP/1.1\r\n";
    for (size_t i = 1; i < lines.size(); i++) {
      // These two headers concern a single connection and are not passed on. The "Connection:
      // close" added below makes the server end the answer by closing, which is how the copy loop
      // knows it is done.
      std::string name = lower(lines[i].substr(0, lines[i].find(':')));
      if (name != "connection" && name != "proxy-connection") out += trim(lines[i]) + "\r\n";
    }
    sendAll(up, out + "Connection: close\r\n\r\n");
    for (;;) {
      pollfd p{up, POLLIN, 0};
      if (::poll(&p, 1, 10000) != 1) break;
      char buf[1 << 16];
      ssize_t n = ::read(up, buf, sizeof buf);
      if (n <= 0) break;
      sendAll(c, std::string_view(buf, size_t(n)));
    }
    ::close(up);
  }

  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<std::string> seen_;
  std::thread loop_;
};

// Sets the variables for the test and puts back what was there.
struct envVars {
  std::vector<std::pair<std::string, std::optional<std::string>>> old;
  void set(const char* name, const char* value) {
    const char* was = getenv(name);
    // Copied into a string before the variable changes, since `setenv` may invalidate the pointer
    // from `getenv`.
    old.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~envVars() {
    // Undone newest first, because a name can be set more than once: `no_proxy` is set per row,
    // and its value from before the test is in the oldest entry, which must be applied last.
    for (auto it = old.rbegin(); it != old.rend(); ++it)
      it->second ? setenv(it->first.c_str(), it->second->c_str(), 1) : unsetenv(it->first.c_str());
  }
};

TEST(Proxy, EveryRequestGoesThroughHttpProxyUnlessNoProxyNamesTheHost) {
  tempHome h;
  standin::server gh;
  ASSERT_TRUE(gh.start());
  forwardProxy proxy;
  envVars env;
  for (const char* v : {"CORVANE_GITHUB_URL", "CORVANE_GITHUB_API_URL", "CORVANE_GITHUB_RAW_URL"})
    env.set(v, gh.url().c_str());
  // The lower-case name is needed: libcurl ignores HTTP_PROXY in capitals.
  env.set("http_proxy", proxy.url().c_str());
  // Cleared so that proxy settings of the machine running the test can't change which way a
  // request goes.
  for (const char* v : {"all_proxy", "ALL_PROXY", "NO_PROXY"}) env.set(v, nullptr);
  writeText(h.path("src/README.md"), "hello");

  struct row {
    const char* repo;
    const char* noProxy;
    bool through;
  } rows[] = {
      {"o/through", nullptr, true},
      {"o/direct", "127.0.0.1", false},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.repo);
    env.set("no_proxy", r.noProxy);
    gh.releases(r.repo, R"([{"tag_name": "v1", "html_url": "https://example.org/v1"}])");
    gh.manifest(r.repo, "v1", format(R"({"title": "P", "repo": "%s"})", r.repo));
    gh.repo(r.repo, h.path("src"));
    // Both lists keep growing across the rows, so their lengths are kept here and the earlier
    // entries cut off below.
    size_t servedBefore = gh.requests().size(), seenBefore = proxy.seen().size();

    auto rel = release(r.repo);
    ASSERT_TRUE(rel) << rel.error().text;
    std::string dest = h.path(std::string("root/") + repoName(r.repo));
    auto got = fetch(r.repo, "v1", dest);
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(snapshot(dest), snapshot(h.path("src")));

    auto served = gh.requests();
    served.erase(served.begin(), served.begin() + long(servedBefore));
    auto seen = proxy.seen();
    seen.erase(seen.begin(), seen.begin() + long(seenBefore));
    // Checked in both rows, so an empty proxy list in the direct row means the requests went past
    // the proxy, not that none were sent.
    ASSERT_EQ(served.size(), 4u);  // the list, the manifest, the archive and its redirect
    if (r.through)
      EXPECT_EQ(seen, served);
    else
      EXPECT_TRUE(seen.empty()) << seen.size();
  }
}
}  // namespace
