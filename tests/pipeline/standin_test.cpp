// The stand-in for GitHub and the HTTP helper, against each other: archives marked entry for
// entry as git archive marks them, the release list and manifest paths, faults, the refusal
// of a request without a User-Agent, start and stop at any moment, and the GET's redirects,
// status texts, sink and limits.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <thread>

#include "net/http.h"
#include "standin.h"
#include "support.h"

namespace {
// One archive entry cut down to what the tests compare. The defaulted equality covers all four
// members, so two lists are equal only if names, marks, bytes and order agree.
struct mark {
  std::string name;
  int opsys;
  uint32_t attr;
  std::string data;
  bool operator==(const mark&) const = default;
};
// GoogleTest prints a mismatch through this. The attributes go out in hex, and the stream is set
// back to decimal because it is shared with whatever prints next.
std::ostream& operator<<(std::ostream& os, const mark& m) {
  return os << m.name << " " << m.opsys << " " << std::hex << m.attr << std::dec << " [" << m.data << "]";
}

// Reads the entries in the order the archive stores them. An archive that cannot be opened gives
// an empty list, which then shows up as a mismatch against the expected one.
std::vector<mark> marks(const std::string& zipPath) {
  std::vector<mark> out;
  int err = 0;
  zip_t* za = zip_open(zipPath.c_str(), ZIP_RDONLY, &err);
  if (!za) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); i++) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    zip_file_get_external_attributes(za, zip_uint64_t(i), 0, &opsys, &attr);
    mark m{zip_get_name(za, zip_uint64_t(i), 0), opsys, attr, ""};
    // An entry whose data cannot be opened still gets listed, with empty data, so its name and
    // marks can be compared.
    if (zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0)) {
      char buf[256];
      // zip_fread gives 0 at the end and -1 on an error. Either ends the loop, so a failed read
      // leaves the data short.
      for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;) m.data.append(buf, size_t(n));
      zip_fclose(f);
    }
    out.push_back(m);
  }
  // Closes the archive without writing anything back.
  zip_discard(za);
  return out;
}

TEST(standinArchive, markedAsGitArchiveMarksThem) {
  tempHome h;
  std::string src = h.path("demo");
  writeText(src + "/README.md", "hello\n");
  writeText(src + "/build.sh", "#!/bin/sh\necho build\n");
  ::chmod((src + "/build.sh").c_str(), 0755);
  writeText(src + "/docs/guide.txt", "g");
  ASSERT_EQ(::symlink("../README.md", (src + "/docs/readme-link").c_str()), 0);
  // '-' is 0x2d and '/' is 0x2f, so this file must come before "a/" and what is in it. Sorting the
  // folder as plain "a" would put it first and break the expected order.
  writeText(src + "/a-b.txt", "sorts before the folder a/");
  writeText(src + "/a/x.txt", "x");
  // Has no row in the expected list: the .git folder must stay out of the archive.
  writeText(src + "/.git/HEAD", "ref: refs/heads/main");
  ASSERT_TRUE(standin::makeArchive(src, "demo-main", h.path("d.zip")));

  // Unix modes sit in the upper 16 bits of the attributes: 0100755 becomes 0x81ED0000 and 0120777
  // becomes 0xA1FF0000. The low 0x10 is the DOS directory bit. Plain files and folders carry
  // system 0 (DOS) and no mode; only the executable and the link carry system 3 (Unix).
  uint32_t dir = 0x10, file = 0, exec = 0100755u << 16, link = 0120777u << 16;
  // The order counts as well as the content. The link's data is the path it points to, not the
  // README's bytes.
  std::vector<mark> want = {
      {"demo-main/", 0, dir, ""},
      {"demo-main/README.md", 0, file, "hello\n"},
      {"demo-main/a-b.txt", 0, file, "sorts before the folder a/"},
      {"demo-main/a/", 0, dir, ""},
      {"demo-main/a/x.txt", 0, file, "x"},
      {"demo-main/build.sh", 3, exec, "#!/bin/sh\necho build\n"},
      {"demo-main/docs/", 0, dir, ""},
      {"demo-main/docs/guide.txt", 0, file, "g"},
      {"demo-main/docs/readme-link", 3, link, "../README.md"},
  };
  EXPECT_EQ(marks(h.path("d.zip")), want);

  // the same marks as the archive that git archive itself made
  auto real = marks(std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/zip/gitarchive_demo-main.zip");
  auto find = [&](const std::string& n) {
    for (auto& m : real)
      if (m.name == n) return m;
    return mark{};
  };
  // One sample of each kind: folder, plain file, executable, link. The first element spells out
  // std::pair so that the type of the list can be deduced from it.
  for (auto [name, ours] : {std::pair{"demo-main/", want[0]},
                            {"demo-main/README.md", want[1]},
                            {"demo-main/build.sh", want[5]},
                            {"demo-main/docs/readme-link", want[8]}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(find(name).opsys, ours.opsys);
    EXPECT_EQ(find(name).attr, ours.attr);
  }
}

// Gives each test its own running server and home folder, so faults, releases and recorded
// requests do not carry over from one test to the next.
struct standinHttp : ::testing::Test {
  tempHome h;
  standin::server gh;
  // A fatal failure here makes GoogleTest skip the test body, so no test runs against a server
  // that did not start.
  void SetUp() override { ASSERT_TRUE(gh.start()); }
  Result<httpResponse> get(const std::string& path, const httpOptions& o = {}) { return httpGet(gh.url() + path, o); }
};

TEST_F(standinHttp, releaseListsAndManifests) {
  gh.releases("owner/name", R"([{"tag_name":"v3"},{"tag_name":"v2"},{"tag_name":"v1"}])");
  gh.releases("owner/odd", R"({"message":"not a list"})");
  gh.manifest("owner/name", "v3", R"({"title":"Three"})");
  // The fault is set on the path alone, yet it also answers the request below that carries
  // "?per_page=5".
  gh.fail("/repos/owner/down/releases", {502, -1, -1});
  struct row {
    std::string path;
    long status;
    std::string body;
  } rows[] = {
      {"/repos/owner/name/releases?per_page=2", 200, R"([{"tag_name":"v3"},{"tag_name":"v2"}])"},
      {"/repos/owner/name/releases", 200, R"([{"tag_name":"v3"},{"tag_name":"v2"},{"tag_name":"v1"}])"},
      {"/repos/owner/odd/releases?per_page=5", 200, R"({"message":"not a list"})"},
      {"/repos/owner/none/releases?per_page=5", 404, R"({"message":"Not Found"})"},
      {"/repos/owner/down/releases?per_page=5", 502, ""},
      {"/owner/name/v3/launcher/launcher.json", 200, R"({"title":"Three"})"},
      {"/owner/name/v2/launcher/launcher.json", 404, "404: Not Found"},
  };
  // A 404 or 502 is still a successful result holding a status and a body, which is why the result
  // itself is asserted before the status is compared.
  for (auto& r : rows) {
    SCOPED_TRACE(r.path);
    auto res = get(r.path);
    ASSERT_TRUE(res) << res.error().text;
    EXPECT_EQ(res->status, r.status);
    EXPECT_EQ(res->body, r.body);
  }
  EXPECT_EQ(get("/repos/owner/down/releases")->statusText, "502 Bad Gateway");
}

// A GET written by hand, with no header but Host: the whole answer, head and body.
std::string bareGet(int port, const std::string& path) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(uint16_t(port));
  // A server that never closes makes read fail after ten seconds instead of hanging the test.
  timeval limit{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string out;
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
    // "Connection: close" asks the server to end the connection after its answer, so the loop
    // below can read until end of stream without parsing a length.
    std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // A failed connect or a short write falls through to an empty answer, which then fails the
    // caller's check of the status line.
    if (write(fd, req.data(), req.size()) == ssize_t(req.size())) {
      char buf[4096];
      for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    }
  }
  close(fd);
  return out;
}

TEST_F(standinHttp, apiRefusesARequestWithoutUserAgent) {
  gh.releases("owner/name", R"([{"tag_name":"v1"}])");
  gh.manifest("owner/name", "v1", R"({"title":"One"})");
  writeText(h.path("src/f.txt"), "f");
  gh.repo("owner/name", h.path("src"));
  struct row {
    std::string path, statusLine;
    bool refusal;
  } rows[] = {
      {"/repos/owner/name/releases?per_page=5", "HTTP/1.1 403 Forbidden", true},
      {"/repos/owner/none/releases?per_page=5", "HTTP/1.1 403 Forbidden", true},  // before its 404
      {"/owner/name/v1/launcher/launcher.json", "HTTP/1.1 200 OK", false},        // the raw host asks nothing
      {"/owner/name/archive/main.zip", "HTTP/1.1 302 Found", false},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.path);
    std::string answer = bareGet(gh.port(), r.path);
    EXPECT_TRUE(answer.starts_with(r.statusLine + "\r\n")) << answer.substr(0, 200);
    // With the blank line in front, the match covers the whole body and not just its tail.
    // Comparing with the flag checks both ways: refusals have this body and the other answers do
    // not.
    EXPECT_EQ(answer.ends_with("\r\n\r\n" + std::string(standin::noAgentAnswer)), r.refusal) << answer;
  }
  // Refused requests are recorded too, and a missing header is recorded as an empty string: four
  // rows, four empty entries.
  EXPECT_EQ(gh.userAgents(), std::vector<std::string>(std::size(rows), ""));
}

TEST_F(standinHttp, everyRequestSaysWhoAsks) {
  EXPECT_EQ(httpUserAgent, "corvane-launcher/" + std::string(version));
  gh.releases("owner/name", R"([{"tag_name":"v1"}])");
  gh.manifest("owner/name", "v1", R"({"title":"One"})");
  writeText(h.path("src/f.txt"), "f");
  gh.repo("owner/name", h.path("src"));
  for (auto path : {"/repos/owner/name/releases?per_page=5", "/owner/name/v1/launcher/launcher.json",
                    "/owner/name/archive/main.zip"}) {
    auto r = get(path);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->status, 200) << path;
  }
  // the archive's redirect is followed with the same header
  EXPECT_EQ(gh.requests().size(), 4u);
  EXPECT_EQ(gh.userAgents(), std::vector<std::string>(4, std::string(httpUserAgent)));
}

TEST(standinLife, stopAtAnyMoment) {
  // A stop right after start once hung in a join, when it came before the accept loop ran.
  for (int i = 0; i < 200; i++) {
    standin::server s;
    ASSERT_TRUE(s.start());
    s.stop();
  }
  standin::server never;
  never.stop();  // before any start, and again from the destructor

  standin::server s;
  auto port = s.start();
  ASSERT_TRUE(port);
  // The refused second start must leave the first one working, as the request below shows.
  EXPECT_FALSE(s.start()) << "a second start while listening";
  s.releases("owner/name", "[]");
  EXPECT_EQ(httpGet(s.url() + "/repos/owner/name/releases")->status, 200);
  s.stop();
  s.stop();
  // With nobody listening there is no answer to take a status from, so the result itself is an
  // error.
  EXPECT_FALSE(httpGet(s.url() + "/repos/owner/name/releases"));

  // stopped with a transfer held in a stall, from another thread
  standin::server held;
  ASSERT_TRUE(held.start());
  held.zip("owner/name", std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/zip/gitarchive_demo-main.zip");
  held.fail("/owner/name/archive/main.zip", {0, -1, 10});
  std::atomic<bool> done{false};
  // Waits until the server reports a stalled transfer, so that the stop lands in the middle of
  // one. The done flag lets the thread leave if the GET ends without ever stalling; otherwise the
  // join below would wait forever.
  std::thread t([&] {
    while (held.stalled() == 0 && !done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    held.stop();
  });
  httpOptions o;
  o.stallMs = 0;
  o.timeoutMs = 20000;
  auto r = httpGet(held.url() + "/owner/name/archive/main.zip", o);
  // Must be set before the join, because the thread may still be looping on it.
  done = true;
  t.join();
  EXPECT_FALSE(r) << "the body ends short of its announced length";
}

TEST_F(standinHttp, getFollowsTheRedirectAndSinksOnlyAGoodBody) {
  writeText(h.path("src/f.txt"), "f");
  gh.repo("owner/name", h.path("src"));
  std::string sunk;
  bool headSeen = false;
  httpOptions o;
  // Called for the final answer only, after the redirect has been followed.
  o.head = [&](const httpResponse& head) -> Status {
    headSeen = true;
    EXPECT_EQ(head.status, 200);  // never the redirect's status
    EXPECT_EQ(head.statusText, "200 OK");
    EXPECT_EQ(head.header("location"), "");  // nor its headers
    EXPECT_EQ(head.header("content-type"), "application/zip");
    return {};
  };
  o.sink = [&](std::string_view s) -> Status {
    sunk += s;
    return {};
  };
  auto r = get("/owner/name/archive/main.zip", o);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_TRUE(headSeen);
  EXPECT_EQ(r->status, 200);
  // These four bytes are the signature of a zip local file header, so the sink received the
  // archive from its very start.
  EXPECT_TRUE(sunk.starts_with("PK\x03\x04"));
  EXPECT_TRUE(r->body.empty());

  // The sink is emptied so the 404 check starts clean, and the head callback is dropped because
  // its expectation of a 200 would fail there.
  sunk.clear();
  o.head = nullptr;
  r = get("/owner/none/archive/main.zip", o);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->statusText, "404 Not Found");
  EXPECT_TRUE(sunk.empty());  // a 404 page is never taken for the archive

  // An error from the sink ends the GET, and its text comes back unchanged as the GET's own error.
  o.sink = [](std::string_view) -> Status { return fail("disk full"); };
  r = get("/owner/name/archive/main.zip", o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "disk full");
}

TEST_F(standinHttp, limitsAndCancel) {
  writeText(h.path("src/f.txt"), std::string(100000, 'x'));
  gh.repo("owner/name", h.path("src"));
  gh.fail("/owner/name/archive/main.zip", {0, -1, 10});

  httpOptions whole;
  whole.timeoutMs = 400;
  whole.stallMs = 0;
  auto r = get("/owner/name/archive/main.zip", whole);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("timed out"), std::string::npos) << r.error().text;

  // over the limit: the archive by its announced length (collected or sunk), an endless list as it comes
  gh.clearFaults();
  httpOptions small;
  small.maxBody = 64;  // the archive of one file compresses to a few hundred bytes
  r = get("/owner/name/archive/main.zip", small);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, httpTooLarge);
  // Even a sink that accepts everything does not lift the limit.
  small.sink = [](std::string_view) -> Status { return {}; };
  r = get("/owner/name/archive/main.zip", small);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, httpTooLarge);
  gh.fail("/repos/owner/name/releases", {.endless = true});
  small.sink = nullptr;
  r = get("/repos/owner/name/releases", small);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, httpTooLarge);
  // clearFaults removed the earlier stall. It is needed again here, or the small archive could
  // arrive whole before the cancel comes at 200 ms.
  gh.fail("/owner/name/archive/main.zip", {0, -1, 10});

  std::atomic<bool> stop{false};
  httpOptions cancel;
  cancel.cancelled = [&] { return stop.load(); };
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
  });
  r = get("/owner/name/archive/main.zip", cancel);
  // Joined before the assertion: a fatal failure returns from the test, and destroying a thread
  // that is still joinable terminates the program.
  t.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, httpStopped);
}

TEST(githubHosts, fromTheEnvironmentOrGitHub) {
  // Cleared first, so that values set in the shell running the tests cannot hide the defaults.
  unsetenv("CORVANE_GITHUB_URL");
  unsetenv("CORVANE_GITHUB_API_URL");
  unsetenv("CORVANE_GITHUB_RAW_URL");
  EXPECT_EQ(githubHost(), "https://github.com");
  EXPECT_EQ(githubApi(), "https://api.github.com");
  EXPECT_EQ(githubRaw(), "https://raw.githubusercontent.com");
  // Trailing slashes are dropped, one here and two in the raw host's value. The new values show up
  // within the same process, so the hosts are not fixed at the first call.
  setenv("CORVANE_GITHUB_URL", "http://127.0.0.1:8765/", 1);
  setenv("CORVANE_GITHUB_API_URL", "http://127.0.0.1:8766", 1);
  setenv("CORVANE_GITHUB_RAW_URL", "http://127.0.0.1:8767//", 1);
  EXPECT_EQ(githubHost(), "http://127.0.0.1:8765");
  EXPECT_EQ(githubApi(), "http://127.0.0.1:8766");
  EXPECT_EQ(githubRaw(), "http://127.0.0.1:8767");
  // The environment belongs to the whole process, so values left set would send later tests to
  // these local addresses.
  unsetenv("CORVANE_GITHUB_URL");
  unsetenv("CORVANE_GITHUB_API_URL");
  unsetenv("CORVANE_GITHUB_RAW_URL");
}
}  // namespace
