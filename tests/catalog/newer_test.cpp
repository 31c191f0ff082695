// Reading release lists: which release a list offers against a version, on recorded and
// constructed GitHub answers, and which addresses the release button may open.
#include <gtest/gtest.h>

#include "base/json.h"
#include "catalog/releases.h"
#include "print.h"
#include "support.h"

// Checks the text-only half of the update check: newer() picks the release to offer from a list's
// JSON, webAddress() decides which links may be opened, and manifestURL() builds the address of a
// tag's manifest. Lists come from fixture files, from copies of one recorded release, or from JSON
// written in the tests. No server is started, since these functions are given their input as text.
static std::string fixture(const std::string& name) {
  return readText(std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/github/" + name);
}

// The docs example's one release, copied `n` times with draft set as given.
static std::string copies(int n, bool draft) {
  json one = json::parse(fixture("releases_docs-example_list.json"))[0];
  // Overwrites the recorded flag, so the copies differ from the fixture in nothing but their draft
  // state.
  one["draft"] = draft;
  json list = json::array();
  // A request asks for five releases at a time, so five drafts stand for an answer in which
  // nothing published is visible.
  for (int i = 0; i < n; i++) list.push_back(one);
  return list.dump();
}

// The rule behind the rows: skip drafts, take the first published release, and offer it unless its
// tag equals the version byte for byte. Numbers are not compared, so v1.0.0 is offered to v9.0.0.
// Unreadable lists give the same empty releaseRef as having nothing to offer, so a caller cannot
// tell the two apart.
TEST(Newer, ReleaseLists) {
  std::string mixed = fixture("releases_CONSTRUCTED_draft-prerelease-stable.json");
  std::string docs = fixture("releases_docs-example_list.json");
  std::string octokit = fixture("releases_real_octokit-swift_first-item.json");
  const std::string rc = "https://github.com/octocat/Hello-World/releases/tag/v1.1.0-rc.1";
  struct row {
    const char* name;
    std::string list, version;
    releaseRef want;
  } rows[] = {
      {"draft first: the prerelease behind it is offered", mixed, "v0.2.1", {"v1.1.0-rc.1", rc}},
      {"draft first, next tagged the version", mixed, "v1.1.0-rc.1", {}},
      {"the draft's own tag is not the answer", mixed, "v1.2.0", {"v1.1.0-rc.1", rc}},
      {"empty version: the newest published tag", mixed, "", {"v1.1.0-rc.1", rc}},
      {"equal tag", docs, "v1.0.0", {}},
      {"older by number is offered too",
       docs,
       "v9.0.0",
       {"v1.0.0", "https://github.com/octocat/Hello-World/releases/v1.0.0"}},
      {"equality is byte for byte",
       docs,
       "V1.0.0",
       {"v1.0.0", "https://github.com/octocat/Hello-World/releases/v1.0.0"}},
      {"recorded answer with escaped slashes",
       octokit,
       "v0.2.1",
       {"0.14.0", "https://github.com/nerdishbynature/octokit.swift/releases/tag/0.14.0"}},
      {"five drafts hide everything", copies(5, true), "v0.2.1", {}},
      {"empty list", "[]", "v0.2.1", {}},
      {"not a list: GitHub's 404 body", R"({"message": "Not Found", "documentation_url": "x"})", "v0.2.1", {}},
      {"not a list: a rate-limit page", "<html>API rate limit exceeded</html>", "", {}},
      {"cut off body", docs.substr(0, docs.size() / 2), "v0.2.1", {}},
      {"an element that is not a release", R"([3, {"tag_name": "v2", "html_url": "https://x/v2"}])", "v1", {}},
      {"a field of the wrong type", R"([{"tag_name": "v2", "draft": "false"}])", "v1", {}},
      {"keys without regard to case",
       R"([{"Tag_Name": "v2", "HTML_URL": "https://x/v2", "Draft": false}])",
       "v1",
       {"v2", "https://x/v2"}},
  };
  for (auto& r : rows) EXPECT_EQ(newer(r.list, r.version), r.want) << r.name;
}

TEST(Newer, OnlyTheFirstPublishedReleaseCounts) {
  // Published releases after the first are never looked at, even when one matches.
  std::string list = R"([{"tag_name": "v3", "draft": true}, {"tag_name": "v2", "html_url": "https://x/2"},
                         {"tag_name": "v1", "html_url": "https://x/1"}])";
  // The draft v3 is skipped and v2 differs from v1, so v2 is offered.
  EXPECT_EQ(newer(list, "v1"), (releaseRef{"v2", "https://x/2"}));
  // Here v2 equals the version and the search ends; v1 is not offered in its place.
  EXPECT_EQ(newer(list, "v2"), releaseRef{});
}

// To pass, an address needs http or https in either case, then "://" and a host that is not empty.
// A space, line break, double quote or "|" anywhere in it is refused, even after a good host.
TEST(WebAddress, OnlyHttpAndHttpsPagesReachTheOpener) {
  struct row {
    const char* url;
    bool ok;
  } rows[] = {
      {"https://github.com/o/p/releases/tag/v1.2.0", true},
      {"http://example.test/r", true},
      {"HTTPS://github.com/o/p", true},
      {"", false},
      {"https://", false},
      {"https:///etc/passwd", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"C:\\Windows\\System32\\calc.exe", false},
      {"/usr/bin/xterm", false},
      {"httpsx://github.com", false},
      {"ms-settings:privacy", false},
      {"https://github.com/a b", false},
      {"https://github.com/a\n--help", false},
      {"https://github.com/\"&calc", false},
      {"https://github.com/a|b", false},
  };
  for (auto& r : rows) EXPECT_EQ(webAddress(r.url), r.ok) << r.url;
}

TEST(ManifestURL, TagStaysInsideThePath) {
  // The base address is read from the environment; the calls below only build text, so nothing has
  // to listen there.
  setenv("CORVANE_GITHUB_RAW_URL", "http://127.0.0.1:9", 1);
  EXPECT_EQ(manifestURL("o/p", "v1.2.0"), "http://127.0.0.1:9/o/p/v1.2.0/launcher/launcher.json");
  // A slash in a tag is kept and simply adds a path segment.
  EXPECT_EQ(manifestURL("o/p", "release/2"), "http://127.0.0.1:9/o/p/release/2/launcher/launcher.json");
  // Left bare, "?" would start a query and "#" a fragment, cutting the manifest's path short; "%"
  // becomes %25 so it is not read as an escape. "=" has no such role in a path and stays.
  EXPECT_EQ(manifestURL("o/p", "v1?x=#y%"), "http://127.0.0.1:9/o/p/v1%3Fx=%23y%25/launcher/launcher.json");
  // The environment belongs to the whole process, so a leftover value would reach tests run after
  // this one.
  unsetenv("CORVANE_GITHUB_RAW_URL");
}
