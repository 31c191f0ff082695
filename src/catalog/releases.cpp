// Reading GitHub's release lists and fetching a project's manifest at a release tag. Free
// functions only: they never touch the App, and they never send credentials.
#include "catalog/releases.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "net/http.h"
#include "base/json.h"
#include "base/lang.h"
#include "base/os.h"
#include "base/text.h"
#include "catalog/answers.h"

namespace {
struct rel {
  std::string tag, url;
  bool draft = false;
};

// A release object's field: absent or null leaves it as it is; another type than the one
// GitHub sends spoils the whole list, as it would for a strict decoder.
bool readField(const json& obj, std::string_view key, std::string& out) {
  const json* v = member(obj, key);
  if (!v || v->is_null()) return true;
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}
bool readField(const json& obj, std::string_view key, bool& out) {
  const json* v = member(obj, key);
  if (!v || v->is_null()) return true;
  if (!v->is_boolean()) return false;
  out = v->get<bool>();
  return true;
}

// The releases of a list, or none when the body is not a list of release objects.
std::vector<rel> decodeReleases(std::string_view list) {
  auto j = parseJson(list);
  if (!j || !j->is_array()) return {};
  std::vector<rel> out;
  for (auto& r : *j) {
    rel x;
    if (!r.is_null()) {
      if (!r.is_object()) return {};
      if (!readField(r, "tag_name", x.tag) || !readField(r, "html_url", x.url) || !readField(r, "draft", x.draft))
        return {};
    }
    out.push_back(std::move(x));
  }
  return out;
}
}  // namespace

releaseRef newer(std::string_view list, std::string_view version) {
  for (auto& r : decodeReleases(list)) {
    if (r.draft) continue;
    if (r.tag == version) return {};
    return {r.tag, r.url};
  }
  return {};
}

// A tag may hold characters that would end the path ("?", "#") or read as an escape ("%");
// they are sent escaped, while "/" stays a separator as in the tag's own folders.
static std::string escapePath(std::string_view s) {
  static const char keep[] = "-._~!$&'()*+,;=:@/";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c && std::strchr(keep, c)))
      out += char(c);
    else
      out += format("%%%02X", c);
  }
  return out;
}

std::string releasesURL(const std::string& repo) { return githubApi() + "/repos/" + repo + "/releases?per_page=5"; }

std::string manifestURL(const std::string& repo, std::string_view tag) {
  return githubRaw() + "/" + repo + "/" + escapePath(tag) + "/launcher/launcher.json";
}

bool webAddress(std::string_view url) {
  std::string head = lower(url.substr(0, 8));
  size_t n = head.starts_with("https://") ? 8 : head.starts_with("http://") ? 7 : 0;
  if (n == 0 || n == url.size() || url[n] == '/' || url[n] == '?' || url[n] == '#') return false;
  // Printable ASCII only, and none of the characters a command line or a shell would read:
  // the address is handed to the system's opener as it stands.
  for (unsigned char c : url)
    if (c <= 0x20 || c >= 0x7f || std::strchr("\"\\<>^`{|}", c)) return false;
  return true;
}

namespace {
// An ETag is sent back as it came; one with a control character (from a damaged file) is not.
bool sendable(std::string_view tag) {
  if (tag.empty() || tag.size() > 1024) return false;
  for (unsigned char c : tag)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

// GitHub's refusal past its hourly limit: 403 or 429 with no requests left. The reset time
// is given when it reads as a moment the clock can show; the limit is named all the same.
std::optional<std::string> limitReached(const httpResponse& r) {
  if ((r.status != 403 && r.status != 429) || trim(r.header("x-ratelimit-remaining")) != "0") return std::nullopt;
  std::string reset = trim(r.header("x-ratelimit-reset"));
  long long when = 0;
  auto [end, ec] = std::from_chars(reset.data(), reset.data() + reset.size(), when);
  std::string at;
  if (ec == std::errc() && end == reset.data() + reset.size() && when > 0)
    at = localTimeText(std::time_t(when), "%H:%M");
  if (at.empty()) return std::string(tr("GitHub's limit for requests without an account is reached; try again later."));
  return format(tr("GitHub's limit for requests without an account is reached; try again after %s."), at.c_str());
}

Result<fetched> ask(const std::string& url, answerKind kind, long timeoutMs) {
  std::time_t now = answerClock.load()();
  auto kept = keptFor(url, kind.maxBytes);
  if (kept && now >= kept->at && now - kept->at < answerFresh) return fetched{std::move(kept->body)};
  httpOptions o;
  o.timeoutMs = timeoutMs;
  o.maxBody = kind.maxBytes;
  if (kind.api) o.headers.push_back("Accept: application/vnd.github+json");
  if (kept && sendable(kept->etag)) o.headers.push_back("If-None-Match: " + kept->etag);
  auto r = httpGet(url, o);
  if (!r && r.error().text == httpTooLarge)
    return fail(format("%s sent more than %lld MB, far more than %s ever holds", url.c_str(), kind.maxBytes >> 20,
                       std::string(kind.name).c_str()));
  if (kept && (!r || r->status >= 500)) return fetched{std::move(kept->body), kept->at};
  if (!r) return fail(r.error());
  if (kept && r->status == 304) {
    kept->at = now;
    keep(*kept);
    return fetched{std::move(kept->body)};
  }
  if (auto limit = limitReached(*r)) return fail(*limit);
  if (r->status != 200) return fail(format("%s: %s", url.c_str(), r->statusText.c_str()));
  keep({url, r->header("etag"), r->body, now});
  return fetched{std::move(r->body)};
}
}  // namespace

Result<fetched> get(const std::string& url, answerKind kind) { return ask(url, kind, 20000); }

releaseRef latest(const std::string& repo, std::string_view version) {
  auto r = ask(releasesURL(repo), releaseList, 5000);
  if (!r || r->copyOf) return {};
  return newer(r->body, version);
}

Result<projectRelease> release(const std::string& repo) {
  auto list = get(releasesURL(repo), releaseList);
  if (!list) return fail(list.error());
  std::string tag = newer(list->body, "").tag;
  if (tag.empty()) return fail(format("%s has no release yet", repo.c_str()));
  auto body = get(manifestURL(repo, tag), launcherFile);
  if (!body) return fail(body.error());
  auto m = decodeManifest(body->body);
  if (!m) return fail(wrap("launcher.json: ", m.error()));
  std::time_t copyOf =
      list->copyOf && body->copyOf ? std::min(list->copyOf, body->copyOf) : std::max(list->copyOf, body->copyOf);
  return projectRelease{std::move(tag), std::move(*m), copyOf};
}
