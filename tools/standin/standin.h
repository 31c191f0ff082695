// A local stand-in for GitHub's three hosts, for the tests and the offline demo: source
// archives made from folders (redirect first, entries marked as git archive marks them),
// release lists and manifests at a tag, and faults on demand. It serves only what it is given.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace standin {

// What a path answers instead of its content. For an archive path the status and the limit
// come in place of the redirect; cut, stall, cutAt, announce apply to the archive's body after
// the redirect; endless applies to release lists and manifests, and so does stall, which holds
// their whole answer until release().
struct fault {
  int status = 0;        // answer with this status and an empty body (endless: a body that never ends)
  long long cut = -1;    // send this many body bytes of the announced length, then hang up
  long long stall = -1;  // send this many body bytes, then nothing until release() or stop()
  // Answer 200 with a body of no announced length that never ends: "[" and blanks for a
  // release list or a manifest, zeros for an archive.
  bool endless = false;
  double cutAt = -1;  // like cut, at this fraction of the body (0.4: 40 %)
  int times = -1;     // the fault meets this many requests, then the path answers as usual
  // GitHub's answer past its limit: 403 with x-ratelimit-remaining 0 and this reset time
  // (seconds since 1970, UTC).
  long long limitReset = -1;
  // With limitReset: the reset header's text in place of the number ("" sends none).
  const char* resetAs = nullptr;
  // An archive's Content-Length says this (19 digits and more too), whatever the body is;
  // the body is the archive's bytes, then the server hangs up.
  unsigned long long announce = 0;
};

// One request as it arrived: its path without the query and the headers the tests look at
// (names in lower case: range, if-range, if-none-match, accept, user-agent).
struct request {
  std::string path;
  std::map<std::string, std::string> headers;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// The body of the 403 that GitHub's API host gives a request without a User-Agent.
inline constexpr std::string_view noAgentAnswer =
    "Request forbidden by administrative rules. Please make sure your request has a User-Agent header "
    "(https://docs.github.com/en/rest/overview/resources-in-the-rest-api#user-agent-required). "
    "Check https://developer.github.com for other possible causes.\n";

class server {
 public:
  server();
  ~server();
  server(const server&) = delete;
  server& operator=(const server&) = delete;

  // Listens on host:port (0 picks a free port) on a thread of its own; the port.
  Result<int> start(const std::string& host = "127.0.0.1", int port = 0);
  void stop();
  int port() const;
  std::string url() const;  // "http://host:port"

  // /{owner}/{name}/archive/{ref}.zip for any ref, made afresh from `folder` on each request.
  // As GitHub's codeload, it sends a weak ETag and answers a Range with the whole archive.
  void repo(const std::string& repo, const std::string& folder);
  // The same path answered with a ready archive file, byte for byte, as a host of fixed files
  // does: a strong ETag, and 206 for "Range: bytes=N-" unless an If-Range names another.
  void zip(const std::string& repo, const std::string& file);
  // /repos/{owner}/{name}/releases: `list` (GitHub's JSON); a list is cut to per_page items.
  // Release lists and manifests carry an ETag and answer 304 to an If-None-Match naming it.
  void releases(const std::string& repo, std::string list);
  // /{owner}/{name}/{tag}/launcher/launcher.json.
  void manifest(const std::string& repo, const std::string& tag, std::string body);
  // `path` is the request path without its query, as the client asks for it.
  void fail(const std::string& path, fault f);
  void clearFaults();
  // Ready archives answered whole with 200, whatever Range asks, as some servers do.
  void ignoreRanges(bool on);
  // Ready archives with a weak ETag (W/"...") and no Last-Modified, Range still honoured.
  void weakTags(bool on);
  // Ready archives answer a Range with 206 whatever If-Range names, as a faulty server does.
  void ignoreIfRange(bool on);
  // How many requests were answered 304 Not Modified.
  int notModified() const;
  // Ends every stall now and lets later ones pass at once.
  void release();
  // How many transfers are held in a stall right now.
  int stalled() const;
  // The paths asked for so far, queries left out, in arrival order.
  std::vector<std::string> requests() const;
  // The User-Agent of each of those requests ("" for none), in the same order.
  std::vector<std::string> userAgents() const;
  // The same with their headers.
  std::vector<request> asked() const;

 private:
  struct impl;
  std::unique_ptr<impl> d;
};

// Writes the archive git archive makes of `folder` with the top folder `top`: folders and
// plain files as MS-DOS entries with attributes 0x10 and 0, executables (0755) and symbolic
// links (their target as data) as Unix entries with the mode in the upper 16 bits. A ".git"
// folder is left out.
Status makeArchive(const std::string& folder, const std::string& top, const std::string& zipPath);

}  // namespace standin
