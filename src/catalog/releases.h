// Release lists of GitHub projects: the newest published release and its manifest.
// Only the free functions that talk to GitHub live here; nothing in this file knows the App.
#pragma once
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
struct answerKind {
  long long maxBytes;
  std::string_view name;
};
inline constexpr answerKind releaseList{4 << 20, "a release list"};
inline constexpr answerKind launcherFile{2 << 20, "a launcher.json file"};

// The body of a 200 answer to a GET of `url` (20 s for the whole exchange, no headers or
// credentials of ours but the User-Agent); another status is the error "<url>: <status line>",
// and an answer longer than the kind allows "<url> sent more than <n> MB, far more than <kind>
// ever holds".
Result<std::string> get(const std::string& url, answerKind kind);

// The newest published release of `repo` when its tag is not `version`. Any failure (network,
// 5 s limit, a status other than 200, an unreadable list) is the empty answer.
releaseRef latest(const std::string& repo, std::string_view version);

// The newest published release of `repo` and the manifest it carries at
// "launcher/launcher.json". Errors: those of get, "<repo> has no release yet", and
// "launcher.json: <decoder's message>".
struct projectRelease {
  std::string tag;
  manifest m;
};
Result<projectRelease> release(const std::string& repo);

// The request addresses, on the hosts the environment names (GitHub's by default). The tag is
// escaped where it would otherwise end the path or change its meaning.
std::string releasesURL(const std::string& repo);
std::string manifestURL(const std::string& repo, std::string_view tag);

// True for an http or https address: the only kind the release button hands to the opener.
bool webAddress(std::string_view url);
