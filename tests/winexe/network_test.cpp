// The Windows program's network road against the stand-in for GitHub (a Linux program beside
// Wine, see network.sh): libcurl with Windows' own TLS library fetches and follows the
// archive's redirect, the archive unpacks with Windows paths, and the release readers work.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/fs.h"
#include "pipeline/fetch.h"
#include "catalog/releases.h"
#include "support.h"

namespace {
const std::string repo = "tidewright-works/tidewright-native";

TEST(WindowsNetwork, fetchUnpacksTheArchiveIntoAWindowsFolder) {
  tempHome h;
  std::string dest = h.path("builds\\tidewright native");
  auto r = fetch(repo, "5f3a9c1e7b2d4086a1c3e5f7092b4d6e8a0c2e41", dest);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_TRUE(fileExists(joinPath(dest, "setup.sh")));
  // A second fetch rewrites over what is there.
  r = fetch(repo, "5f3a9c1e7b2d4086a1c3e5f7092b4d6e8a0c2e41", dest);
  EXPECT_TRUE(r) << r.error().text;
}

TEST(WindowsNetwork, missingArchiveIsTheStatusLine) {
  tempHome h;
  auto r = fetch("nobody/nothing", "main", h.path("x"));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("404 Not Found"), std::string::npos) << r.error().text;
  EXPECT_FALSE(isDir(h.path("x\\launcher")));
}

TEST(WindowsNetwork, releasesAndTheirManifest) {
  auto p = release(repo);
  ASSERT_TRUE(p) << p.error().text;
  EXPECT_EQ(p->tag, "v0.3.0");  // the draft above it is skipped
  EXPECT_EQ(p->m.title, "Tidewright Isles");
  EXPECT_EQ(latest(repo, "v0.2.1").tag, "v0.3.0");
  EXPECT_EQ(latest(repo, "v0.3.0"), releaseRef{});
  auto none = release("demo-works/gullwing-dx");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text, "demo-works/gullwing-dx has no release yet");
}
}  // namespace
