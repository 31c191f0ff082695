// The copy for a report: the header and the last 200 lines, the home folder as "~" only
// where it is a whole folder, and a log read in bounded pieces that never waits on a pipe.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "base/os.h"
#include "pipeline/report.h"
#include "support.h"

namespace {
std::string numbered(int from, int to) {
  std::string s;
  for (int i = from; i <= to; i++) s += "line " + std::to_string(i) + "\n";
  return s;
}
const std::string head = "corvane installer: o/tide at main, linux/amd64\ngame: /g\nbuilding in: /b\n";
}  // namespace

TEST(report, homeBecomesTildeOnlyAsAWholeFolder) {
  struct row {
    const char* s;
    const char* home;
    const char* want;
  } rows[] = {
      {"/home/al/x and /home/al", "/home/al", "~/x and ~"},
      {"/home/alice/x", "/home/al", "/home/alice/x"},
      {"/home/al.bak /home/al-2 /home/al_3", "/home/al", "/home/al.bak /home/al-2 /home/al_3"},
      {"'/home/al': done", "/home/al", "'~': done"},
      {"/home/al/x", "/home/al/", "~/x"},
      {"/x /y", "/", "/x /y"},
      {"/x", "", "/x"},
      {"./x", ".", "./x"},
      {"C:\\Users\\Al\\x", "C:\\Users\\Al", "~\\x"},
      {"C:\\x", "C:", "C:\\x"},
  };
  for (auto& r : rows) EXPECT_EQ(tildeHome(r.s, r.home), r.want) << r.s << " / " << r.home;
}

TEST(report, theHeaderAndTheLastLines) {
  struct row {
    const char* what;
    std::string start, end, want;
  } rows[] = {
      {"long", head, numbered(1, 300), head + numbered(101, 300)},
      {"exactly 200", head, numbered(1, 200), head + numbered(1, 200)},
      {"short", head, numbered(1, 3), head + numbered(1, 3)},
      {"no line feed at the end", head, "a\nb", head + "a\nb"},
      {"blank lines count", head, "\n" + numbered(1, 199) + "\n", head + numbered(1, 199) + "\n"},
      {"nothing after the header", head, "", head},
      {"a header cut short", "corvane installer: o/tide", "", "corvane installer: o/tide\n"},
  };
  for (auto& r : rows) EXPECT_EQ(reportText(r.start, r.end, "/nowhere"), r.want) << r.what;
}

TEST(report, readsABigLogInBoundedPiecesAndNeverAPipe) {
  tempHome h;
  std::string p = h.path("big.log");
  // 400,000 lines: far more than the piece read from the end.
  std::string body;
  for (int i = 1; i <= 400000; i++) body += "output " + std::to_string(i) + " in " + h.path("home") + "/b\n";
  writeText(p, head + body);
  auto got = readReport(p, h.path("home"));
  ASSERT_TRUE(got);
  std::string want = head;
  for (int i = 399801; i <= 400000; i++) want += "output " + std::to_string(i) + " in ~/b\n";
  EXPECT_EQ(*got, want);

  writeText(h.path("small.log"), head + "one\n");
  EXPECT_EQ(readReport(h.path("small.log"), "/x"), head + "one\n");
  EXPECT_FALSE(readReport(h.path("missing.log"), "/x"));
  EXPECT_FALSE(readReport("", "/x"));
  EXPECT_FALSE(readReport(h.dir, "/x"));  // a folder
#if !defined(_WIN32)
  ASSERT_EQ(mkfifo(h.path("fifo.log").c_str(), 0600), 0);
  EXPECT_FALSE(readReport(h.path("fifo.log"), "/x"));  // returns at once: nobody writes to it
#endif
}
