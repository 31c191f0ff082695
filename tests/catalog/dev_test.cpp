// A development build (its version does not begin with "v") never asks GitHub for releases.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app.h"
#include "catalog/releases.h"
#include "standin.h"
#include "support.h"

TEST(UpdateCheck, NoRequestFromADevelopmentBuild) {
  ASSERT_FALSE(version.starts_with("v")) << version;
  tempHome home;
  standin::server s;
  ASSERT_TRUE(s.start());
  setenv("CORVANE_GITHUB_API_URL", s.url().c_str(), 1);
  s.releases("o/p", R"([{"tag_name": "v9.9.9", "html_url": "https://x/v9.9.9"}])");
  App a;
  a.m.repo = "o/p";
  a.startUpdateCheck();
  // A started check asks within milliseconds on this machine; wait well beyond that.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(s.requests().empty());
  std::lock_guard<std::mutex> lock(a.mu);
  EXPECT_EQ(a.newTag, "");
  unsetenv("CORVANE_GITHUB_API_URL");
}
