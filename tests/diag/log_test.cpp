// The running log's entries, its silence when it cannot be written, and a start-up error
// ending the program with status 1 and the reason in the log.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>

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

// launcher.log that is a FIFO: an entry neither waits for a reader nor goes to one, and the
// FIFO stays. A log that is a link to a regular file is still appended to.
TEST(Log, OnlyARegularFileIsAppendedTo) {
  tempHome h;
  std::string log = h.path("config/corvane-launcher/launcher.log");
  std::filesystem::create_directories(h.path("config/corvane-launcher"));
  ASSERT_EQ(mkfifo(log.c_str(), 0644), 0);
  for (bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "a reader holds it open" : "no reader");
    int r = reader ? open(log.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    auto done = std::async(std::launch::async, [] { note("into a FIFO"); });
    bool returned = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned) close(open(log.c_str(), O_RDONLY | O_NONBLOCK));  // lets a waiting open go on
    EXPECT_TRUE(returned) << "note waited on the FIFO";
    done.wait();
    if (r >= 0) {
      char c;
      EXPECT_LE(read(r, &c, 1), 0);  // no entry arrived
      close(r);
    }
  }
  struct stat st;
  ASSERT_EQ(lstat(log.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  std::filesystem::remove(log);
  writeText(h.path("elsewhere.log"), "kept\n");
  std::filesystem::create_symlink(h.path("elsewhere.log"), log);
  note("through the link");
  EXPECT_TRUE(readText(h.path("elsewhere.log")).starts_with("kept\n")) << readText(h.path("elsewhere.log"));
  EXPECT_NE(readText(h.path("elsewhere.log")).find(" through the link\n"), std::string::npos);
}

// An embedded manifest that does not parse, or whose repository would put the project's
// folder above the build folder, stops the program at start with its reason.
TEST(Log, RefusedManifestStopsWithStatusOne) {
  struct row {
    const char* launcher;
    std::string reason;
  } rows[] = {
      {BROKEN_LAUNCHER, "launcher.json: "},
      {LEAKY_LAUNCHER,
       "launcher.json: \"repo\" is not a GitHub repository: an owner and a name joined by \"/\", "
       "each of letters, digits, \".\", \"-\" and \"_\""},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.launcher);
    tempHome h;
    std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + r.launcher + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = pclose(p);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 1);
    EXPECT_NE(out.find("The installer stopped: " + r.reason), std::string::npos) << out;
    EXPECT_NE(out.find("\n\nDetails: " + h.path("config/corvane-launcher/launcher.log")), std::string::npos) << out;
    std::string log = readText(h.path("config/corvane-launcher/launcher.log"));
    EXPECT_NE(log.find(" start "), std::string::npos);
    EXPECT_NE(log.find(" stopped: " + r.reason), std::string::npos) << log;
  }
}
