// The libcurl GET behind httpGet. It runs the transfer in its own short poll loop so a
// cancel or a stall is noticed within a tenth of a second; it never holds a body whole
// when the caller gives a sink.
#include "net/http.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/cabundle.h"
#include "base/text.h"
#include "net/proxy.h"

const std::string_view httpUserAgent = CORVANE_USER_AGENT;

namespace {
using steady = std::chrono::steady_clock;

struct xfer {
  CURL* h = nullptr;
  const httpOptions* o = nullptr;
  httpResponse r;
  std::string statusLine;
  bool location = false;  // the answer being read names a Location
  Error headErr;
  bool headFailed = false;
  Error sinkErr;
  bool sinkFailed = false;
  long long bodyBytes = 0;
  bool tooLarge = false;
  // The final answer is an error (not 2xx): its body is read only so far, then the answer stands.
  bool errorAnswer = false, errorCut = false;
  long long errorBytes = 0;
  steady::time_point errorFrom;
  steady::time_point lastByte = steady::now();
};

std::string usualPhrase(long code) {
  switch (code) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 408:
      return "Request Timeout";
    case 410:
      return "Gone";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

// "HTTP/2 404" carries no phrase; give it the usual one so texts read alike on both.
std::string statusText(const std::string& line, long code) {
  if (line.find(' ') != std::string::npos) return line;
  std::string phrase = usualPhrase(code);
  return std::to_string(code) + (phrase.empty() ? "" : " " + phrase);
}

size_t onHeader(char* p, size_t size, size_t n, void* ud) {
  auto* x = static_cast<xfer*>(ud);
  std::string_view line(p, size * n);
  x->lastByte = steady::now();
  // Every response of the exchange (redirects, 1xx) opens with its status line; the last
  // one seen belongs to the final answer.
  if (line.starts_with("HTTP/")) {
    auto sp = line.find(' ');
    std::string_view rest = sp == line.npos ? std::string_view{} : line.substr(sp + 1);
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n' || rest.back() == ' ')) rest.remove_suffix(1);
    x->statusLine = std::string(rest);
    x->location = false;
    x->r.headers.clear();
  } else if (line == "\r\n" || line == "\n") {
    // The end of an answer's headers: final unless libcurl will follow it or it is a 1xx.
    long code = 0;
    curl_easy_getinfo(x->h, CURLINFO_RESPONSE_CODE, &code);
    bool followed = code >= 300 && code < 400 && x->location;
    if (code >= 200 && !followed) {
      x->r.status = code;
      x->r.statusText = statusText(x->statusLine, code);
      if (char* u = nullptr; curl_easy_getinfo(x->h, CURLINFO_EFFECTIVE_URL, &u) == CURLE_OK && u) x->r.url = u;
      // So is any other answer whose body a sink would drop.
      x->errorAnswer = code >= 300 || (x->o->sink && code != 200 && code != 206);
      x->errorFrom = steady::now();
      curl_off_t announced = -1;
      curl_easy_getinfo(x->h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      if (!x->errorAnswer && x->o->maxBody > 0 && announced > x->o->maxBody) {
        x->tooLarge = true;
        return 0;
      }
      if (x->o->head)
        if (auto st = x->o->head(x->r); !st) {
          x->headErr = st.error();
          x->headFailed = true;
          return 0;
        }
    }
  } else if (auto colon = line.find(':'); colon != line.npos && colon > 0) {
    std::string name = lower(line.substr(0, colon));
    if (name == "location") x->location = true;
    // A few headers are all anyone reads; a flood of them is not kept (libcurl bounds each line).
    if (x->r.headers.size() < 64) x->r.headers[name] = trim(line.substr(colon + 1));
  }
  return size * n;
}

size_t onBody(char* p, size_t size, size_t n, void* ud) {
  auto* x = static_cast<xfer*>(ud);
  size_t len = size * n;
  x->lastByte = steady::now();
  if (x->errorAnswer) {
    // An error's body says little worth more than this, however long the server goes on.
    x->errorBytes += (long long)len;
    if (x->errorBytes > httpErrorBodyMax) {
      x->errorCut = true;
      return 0;
    }
    if (!x->o->sink) x->r.body.append(p, len);
    return len;
  }
  // Counted before it is kept, so an answer that never ends holds at most the limit.
  x->bodyBytes += (long long)len;
  if (x->o->maxBody > 0 && x->bodyBytes > x->o->maxBody) {
    x->tooLarge = true;
    return 0;
  }
  if (!x->o->sink) {
    x->r.body.append(p, len);
    return len;
  }
  long code = 0;
  curl_easy_getinfo(x->h, CURLINFO_RESPONSE_CODE, &code);
  if (code != 200 && code != 206) return len;
  if (auto st = x->o->sink(std::string_view(p, len)); !st) {
    x->sinkErr = st.error();
    x->sinkFailed = true;
    return 0;  // makes libcurl stop with a write error
  }
  return len;
}

std::string fromEnv(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  std::string s = v && *v ? v : fallback;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

struct easyDel {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct multiDel {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
}  // namespace

Result<httpResponse> httpGet(const std::string& url, const httpOptions& o) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, easyDel> h(curl_easy_init());
  std::unique_ptr<CURLM, multiDel> m(curl_multi_init());
  if (!h || !m) return fail("the HTTP client could not be set up");
  xfer x;
  x.h = h.get();
  x.o = &o;
  char errBuf[CURL_ERROR_SIZE] = "";

  curl_easy_setopt(x.h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(x.h, CURLOPT_USERAGENT, CORVANE_USER_AGENT);
  curl_easy_setopt(x.h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(x.h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(x.h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(x.h, CURLOPT_SSL_VERIFYHOST, 2L);
#if !defined(_WIN32)
  const caBundle& ca = systemCaBundle();
  if (!ca.file.empty()) curl_easy_setopt(x.h, CURLOPT_CAINFO, ca.file.c_str());
  if (!ca.dir.empty()) curl_easy_setopt(x.h, CURLOPT_CAPATH, ca.dir.c_str());
#endif
  curl_easy_setopt(x.h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(x.h, CURLOPT_ERRORBUFFER, errBuf);
  curl_easy_setopt(x.h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(x.h, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(x.h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(x.h, CURLOPT_WRITEDATA, &x);
  if (o.timeoutMs > 0) curl_easy_setopt(x.h, CURLOPT_TIMEOUT_MS, o.timeoutMs);
  if (o.stallMs > 0) curl_easy_setopt(x.h, CURLOPT_CONNECTTIMEOUT_MS, o.stallMs);
  struct slistDel {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
  };
  std::unique_ptr<curl_slist, slistDel> sent;
  for (auto& line : o.headers) {
    curl_slist* l = curl_slist_append(sent.get(), line.c_str());
    if (!l) return fail("the HTTP client could not be set up");
    (void)sent.release();
    sent.reset(l);
  }
  if (sent) curl_easy_setopt(x.h, CURLOPT_HTTPHEADER, sent.get());
#if defined(_WIN32)
  std::string proxy, noProxy;
  if (systemProxy(url, proxy, noProxy)) {
    curl_easy_setopt(x.h, CURLOPT_PROXY, proxy.c_str());
    if (!noProxy.empty()) curl_easy_setopt(x.h, CURLOPT_NOPROXY, noProxy.c_str());
  }
#endif

  curl_multi_add_handle(m.get(), x.h);
  CURLcode rc = CURLE_OK;
  bool stopped = false, stalled = false;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(m.get(), &running) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    bool done = false;
    while (CURLMsg* msg = curl_multi_info_read(m.get(), &left))
      if (msg->msg == CURLMSG_DONE) rc = msg->data.result, done = true;
    if (done || running == 0) break;
    if (o.cancelled && o.cancelled()) {
      stopped = true;
      break;
    }
    // An error's body, however it trickles, is read no longer than a silent transfer is waited for.
    if (x.errorAnswer && o.stallMs > 0 && steady::now() - x.errorFrom > std::chrono::milliseconds(o.stallMs)) {
      x.errorCut = true;
      break;
    }
    if (o.stallMs > 0 && steady::now() - x.lastByte > std::chrono::milliseconds(o.stallMs)) {
      stalled = true;
      break;
    }
    curl_multi_poll(m.get(), nullptr, 0, 100, nullptr);
  }
  curl_multi_remove_handle(m.get(), x.h);

  if (stopped) return fail(std::string(httpStopped));
  if (stalled) return fail(format("no data arrived for %g seconds", double(o.stallMs) / 1000));
  if (x.tooLarge) return fail(std::string(httpTooLarge));
  if (x.headFailed) return fail(x.headErr);
  if (x.sinkFailed) return fail(x.sinkErr);
  if (rc != CURLE_OK && !x.errorCut) return fail(errBuf[0] ? std::string(errBuf) : std::string(curl_easy_strerror(rc)));

  curl_easy_getinfo(x.h, CURLINFO_RESPONSE_CODE, &x.r.status);
  x.r.statusText = statusText(x.statusLine, x.r.status);
  if (char* u = nullptr; curl_easy_getinfo(x.h, CURLINFO_EFFECTIVE_URL, &u) == CURLE_OK && u) x.r.url = u;
  return std::move(x.r);
}

std::string githubHost() { return fromEnv("CORVANE_GITHUB_URL", "https://github.com"); }
std::string githubApi() { return fromEnv("CORVANE_GITHUB_API_URL", "https://api.github.com"); }
std::string githubRaw() { return fromEnv("CORVANE_GITHUB_RAW_URL", "https://raw.githubusercontent.com"); }
