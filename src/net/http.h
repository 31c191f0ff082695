// One HTTP GET over libcurl, shared by the downloads and the release readers: redirects
// followed, certificates checked, limits and a cancel check. It adds no headers or
// credentials of its own but the User-Agent, and knows nothing of the App.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

struct httpResponse {
  long status = 0;
  // The final status line without its protocol: "404 Not Found". An answer whose status
  // line has no reason phrase (HTTP/2) gets the usual phrase for its code.
  std::string statusText;
  std::string body;  // collected only when there is no sink
  // The final answer's headers, names in lower case; a repeated name keeps its last value.
  std::map<std::string, std::string> headers;
  std::string url;  // the address the final answer came from, after redirects
  // A header's value, or empty.
  std::string header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct httpOptions {
  // The whole exchange, redirects included; 0 means no limit.
  long timeoutMs = 0;
  // A transfer that delivers nothing for this long ends with an error; 0 means never.
  long stallMs = 60000;
  // Sent with the request and with every redirect it follows, each "Name: value".
  std::vector<std::string> headers;
  // When set, called once the final answer's status line and headers have arrived (after
  // any redirects), before its body; an error from it ends the transfer with that error.
  std::function<Status(const httpResponse& head)> head;
  // When set, the body of a 200 or 206 answer is handed over chunk by chunk instead of
  // collected; an error from it ends the transfer with that error. Other bodies are dropped.
  // An error answer's body is collected or dropped only up to httpErrorBodyMax.
  std::function<Status(std::string_view)> sink;
  // Polled during the transfer (at least once a second); true ends it with an error.
  std::function<bool()> cancelled;
  // The most body bytes the answer may have, announced or sent; more ends the transfer with
  // the error httpTooLarge. 0 means no limit.
  long long maxBody = 0;
};

// Sent with every request: "corvane-launcher/" and this program's release tag.
extern const std::string_view httpUserAgent;

// The error text of a transfer stopped by `cancelled`.
inline constexpr std::string_view httpStopped = "the transfer was stopped";
// The most of an error answer's body (a status of 300 or more) that is read: past it, or
// past the stall limit since its headers, the transfer ends and the answer stands as it is.
inline constexpr long long httpErrorBodyMax = 64 * 1024;
// The error text of an answer longer than `maxBody`.
inline constexpr std::string_view httpTooLarge = "the answer was larger than its limit";

// A failure to connect, resolve, negotiate TLS, follow redirects, or a limit reached is an
// error with libcurl's text; any status, 404 included, is a response. Proxies come from
// http_proxy, https_proxy, all_proxy and no_proxy as libcurl reads them; on Windows, when
// none is set, from the system's proxy settings.
Result<httpResponse> httpGet(const std::string& url, const httpOptions& o = {});

// GitHub's hosts, or the ones CORVANE_GITHUB_URL, CORVANE_GITHUB_API_URL and
// CORVANE_GITHUB_RAW_URL name (no trailing "/"), so tests and demos can use a local server.
std::string githubHost();
std::string githubApi();
std::string githubRaw();
