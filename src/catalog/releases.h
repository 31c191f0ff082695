// Release lists of GitHub projects: the newest published release and its manifest.
// Only the free functions that talk to GitHub live here; nothing in this file knows the App.
#pragma once
#include <ctime>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/manifest.h"

// A release as the program reads it: its tag and its web page. Both empty means none.
struct releaseRef {
  std::string tag, url;
  bool operator==(const releaseRef&) const = default;
};

// The newest published release of a release list (GitHub's JSON, newest first): drafts are
// skipped, and the first release that is not a draft is the answer unless its tag equals
// `version` byte for byte. A body that is not a list of release objects gives the empty answer.
releaseRef newer(std::string_view list, std::string_view version);

// What a GET is for: the most bytes its answer may have, and its name in the sentence for one
// that has more. GitHub's lists of five releases are a few KB to tens of KB and a manifest is
// smaller: an answer of megabytes is something else, and is not read on.
// `api` marks the API host's answers, asked for as GitHub's JSON.
struct answerKind {
  long long maxBytes;
  std::string_view name;
  bool api;
};
inline constexpr answerKind releaseList{4 << 20, "a release list", true};
inline constexpr answerKind launcherFile{2 << 20, "a launcher.json file", false};

// A body, and the time of the kept copy it was taken from when GitHub could not be reached.
struct fetched {
  std::string body;
  std::time_t copyOf = 0;
};

// The body of a 200 answer to a GET of `url` (20 s for the whole exchange, no credentials),
// kept with its ETag (catalog/answers.h): a kept answer younger than ten minutes is used
// without asking, an older one is asked for with If-None-Match and used on 304, and used as
// well when GitHub cannot be reached (no connection, or a 5xx answer). Another status is the
// error "<url>: <status line>"; GitHub's refusal past its hourly limit is the player's sentence
// with the time of the reset; an answer longer than the kind allows is "<url> sent more than
// <n> MB, far more than <kind> ever holds".
Result<fetched> get(const std::string& url, answerKind kind);

// The newest published release of `repo` when its tag is not `version`, through the kept
// answers as get. Any failure (network, 5 s limit, a status other than 200, GitHub's limit, an
// unreadable list) is the empty answer, and so is a copy kept from before.
releaseRef latest(const std::string& repo, std::string_view version);

// The newest published release of `repo` and the manifest it carries at
// "launcher/launcher.json". Errors: those of get, "<repo> has no release yet", and
// "launcher.json: <decoder's message>".
struct projectRelease {
  std::string tag;
  manifest m;
  std::time_t copyOf = 0;  // set when either answer came from a kept copy, the older one's time
};
Result<projectRelease> release(const std::string& repo);

// The request addresses, on the hosts the environment names (GitHub's by default). The tag is
// escaped where it would otherwise end the path or change its meaning.
std::string releasesURL(const std::string& repo);
std::string manifestURL(const std::string& repo, std::string_view tag);

// True for an http or https address: the only kind the release button hands to the opener.
bool webAddress(std::string_view url);
