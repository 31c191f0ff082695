// The running log's entries, its silence when it cannot be written, and a start-up error
// ending the program with status 1 and the reason in the log.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <re2/re2.h>

#include "diag/log.h"
#include "support.h"

TEST(Log, EntriesAppendWithTimestamps) {
  tempHome h;
  note("start %s %d", "x", 7);
  note("two\nlines");
  std::string text = readText(h.path("config/corvane-launcher/launcher.log"));
  const RE2 entry(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d) start x 7\n)"
                  R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d) two\nlines\n)");
  EXPECT_TRUE(RE2::FullMatch(text, entry)) << text;
  EXPECT_EQ(logPath(), h.path("config/corvane-launcher/launcher.log"));
}

TEST(Log, ZeroOffsetIsWrittenAsZ) {
  const char* old = std::getenv("TZ");
  std::string keep = old ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(rfc3339Now().back(), 'Z');
  setenv("TZ", "Asia/Kolkata", 1);
  tzset();
  std::string t = rfc3339Now();
  if (std::filesystem::exists("/usr/share/zoneinfo/Asia/Kolkata")) {
    EXPECT_EQ(t.substr(t.size() - 6), "+05:30");
  }
  old ? setenv("TZ", keep.c_str(), 1) : unsetenv("TZ");
  tzset();
}

TEST(Log, AnUnwritableLogIsIgnored) {
  tempHome h;
  writeText(h.path("config/corvane-launcher"), "a file where the folder should be");
  note("lost");  // must neither throw nor crash
  EXPECT_EQ(readText(h.path("config/corvane-launcher")), "a file where the folder should be");
}

TEST(Log, BrokenManifestStopsWithStatusOne) {
  tempHome h;
  std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + BROKEN_LAUNCHER + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 1);
  EXPECT_NE(out.find("The installer stopped: launcher.json: "), std::string::npos) << out;
  EXPECT_NE(out.find("\n\nDetails: " + h.path("config/corvane-launcher/launcher.log")), std::string::npos) << out;
  std::string log = readText(h.path("config/corvane-launcher/launcher.log"));
  EXPECT_NE(log.find(" start "), std::string::npos);
  EXPECT_NE(log.find(" stopped: launcher.json: "), std::string::npos) << log;
}
