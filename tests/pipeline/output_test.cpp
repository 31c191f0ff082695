// out() and the step lines: what the work screen's lines, counter and step text become for a
// stream of chunks, and what the build log receives; the log's name and header.
#include <climits>
#include <cstdio>

#include "pipeline/output.h"
#include "support.h"
#include "term/term.h"

namespace {
TEST(stepLine, matchesOnTheTrimmedLine) {
  struct row {
    const char* line;
    bool match;
    int64_t step, steps;
    const char* text;
  } rows[] = {
      {"[3/11] Building the game", true, 3, 11, "Building the game"},
      {"  [3/11]Building  ", true, 3, 11, "Building"},
      {"\xc2\xa0[1/2]\tUnicode blanks\xe3\x80\x80", true, 1, 2, "Unicode blanks"},
      {"[99999999999999999999/5] huge", true, INT64_MAX, 5, "huge"},
      {"[0/0] x", true, 0, 0, "x"},
      {"[3/11]", false, 0, 0, ""},
      {"[3/11]    ", false, 0, 0, ""},
      {"[x/11] text", false, 0, 0, ""},
      {"Step [3/11] text", false, 0, 0, ""},
      {"[3/11 text", false, 0, 0, ""},
      {"[-1/2] text", false, 0, 0, ""},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.line);
    stepLine s;
    ASSERT_EQ(readStep(r.line, s), r.match);
    if (!r.match) continue;
    EXPECT_EQ(s.step, r.step);
    EXPECT_EQ(s.steps, r.steps);
    EXPECT_EQ(s.text, r.text);
  }
}

struct logCapture {
  std::FILE* f = std::tmpfile();
  ~logCapture() { std::fclose(f); }
  std::string text() {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    return s;
  }
};

TEST(out, chunksBecomeLinesStepsAndLog) {
  struct row {
    const char* what;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
    std::string log;
    int64_t step, steps;
    std::string stepText;
  } rows[] = {
      {"carriage returns rewrite the line, the log keeps each",
       {"10%\r55%\r100%\n"}, {"100%", ""}, "10%\n55%\n100%\n", 0, 0, "start"},
      {"a tab is four spaces on screen only", {"a\tb"}, {"a    b"}, "a\tb", 0, 0, "start"},
      {"a step counts once its line feed arrives", {"[1/3] One"}, {"[1/3] One"}, "[1/3] One", 0, 0, "start"},
      {"a step split over chunks", {"[2/", "5] Two", "\n"}, {"[2/5] Two", ""}, "[2/5] Two\n", 2, 5, "Two"},
      {"the line stays untrimmed on screen", {"  [4/9]  Four  \nnext"}, {"  [4/9]  Four  ", "next"},
       "  [4/9]  Four  \nnext", 4, 9, "Four"},
      {"a later step with smaller numbers wins", {"[7/9] Seven\n[2/3] Two\n"}, {"[7/9] Seven", "[2/3] Two", ""},
       "[7/9] Seven\n[2/3] Two\n", 2, 3, "Two"},
      {"a step line rewritten by CR is the rewritten text", {"[1/2] Old\r[2/2] New\n"}, {"[2/2] New", ""},
       "[1/2] Old\n[2/2] New\n", 2, 2, "New"},
      {"a broken byte is one replacement character on screen", {"a\xff" "b"}, {"a\xef\xbf\xbd" "b"}, "a\xff" "b", 0, 0,
       "start"},
      {"UTF-8 passes", {"caf\xc3\xa9 \xe2\x9c\x93\n"}, {"caf\xc3\xa9 \xe2\x9c\x93", ""}, "caf\xc3\xa9 \xe2\x9c\x93\n", 0,
       0, "start"},
      {"a step line past the line's cap keeps its head on screen and all of it in the log",
       {"[1/2] " + std::string(maxLineBytes, 'x') + "\n"}, {"[1/2] " + std::string(maxLineBytes - 6, 'x'), ""},
       "[1/2] " + std::string(maxLineBytes, 'x') + "\n", 1, 2, std::string(maxLineBytes - 6, 'x')},
      {"the cap takes whole characters, a tab whole or not at all",
       {std::string(maxLineBytes - 3, 'a'), "\xc3\xa9", "\t", "\xe2\x9c\x93", "b\n"},
       {std::string(maxLineBytes - 3, 'a') + "\xc3\xa9" "b", ""},
       std::string(maxLineBytes - 3, 'a') + "\xc3\xa9\t\xe2\x9c\x93" "b\n", 0, 0, "start"},
      {"a carriage return starts a capped line afresh", {std::string(maxLineBytes + 10, 'z') + "\rnew"}, {"new"},
       std::string(maxLineBytes + 10, 'z') + "\nnew", 0, 0, "start"},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    App a;
    a.stepText = "start";
    logCapture log;
    for (auto& c : r.chunks) a.out(c, log.f);
    EXPECT_EQ(a.lines, r.lines);
    EXPECT_EQ(log.text(), r.log);
    EXPECT_EQ(a.step, r.step);
    EXPECT_EQ(a.steps, r.steps);
    EXPECT_EQ(a.stepText, r.stepText);
  }
}

TEST(out, keepsTheNewest5000LinesAndWorksWithoutALog) {
  App a;
  std::string s;
  for (int i = 0; i <= 5000; i++) s += std::to_string(i) + "\n";  // 5001 line feeds
  a.out(s, nullptr);
  ASSERT_EQ(a.lines.size(), 5000u);
  EXPECT_EQ(a.lines.front(), "2");
  EXPECT_EQ(a.lines[a.lines.size() - 2], "5000");
  EXPECT_EQ(a.lines.back(), "");
}

// A setup that moves the cursor forward without ever ending its line: each move goes no
// further than the terminal is wide, the screen line stops at its cap, the log has every
// cleaned byte.
TEST(out, cursorMovesWithoutALineEndStayBounded) {
  App a;
  logCapture log;
  term::Cleaner clean;
  std::string read;
  for (int i = 0; i < 512; i++) read += "\x1b[65536C";  // one 4 KB read
  for (int r = 0; r < 5; r++) a.out(clean.feed(read), log.f);
  a.out(clean.flush(), log.f);
  ASSERT_EQ(a.lines.size(), 1u);
  EXPECT_EQ(a.lines[0], std::string(maxLineBytes, ' '));
  EXPECT_EQ(log.text(), std::string(5 * 512 * 250, ' '));
  a.out(clean.feed("dropped\nnext\x1b[3C!"), log.f);
  EXPECT_EQ(a.lines, (std::vector<std::string>{std::string(maxLineBytes, ' '), "next   !"}));
}

TEST(buildLog, nameAndHeader) {
  std::string oldTz = std::getenv("TZ") ? std::getenv("TZ") : "";
  setenv("TZ", "UTC", 1);
  tzset();
  clock_time t = std::chrono::system_clock::from_time_t(1798696752);  // 2026-12-31 05:59:12 UTC
  EXPECT_EQ(buildLogName("tidewright-native", t), "tidewright-native-20261231-055912.log");
  EXPECT_EQ(buildLogName("x", std::chrono::system_clock::from_time_t(0)), "x-19700101-000000.log");
  oldTz.empty() ? unsetenv("TZ") : setenv("TZ", oldTz.c_str(), 1);
  tzset();
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(buildLogHeader("owner/name", "5f3a9c1e", "/games/tw", "/home/u/corvane/name"),
            "corvane installer: owner/name at 5f3a9c1e, linux/amd64\ngame: /games/tw\nbuilding in: /home/u/corvane/name\n");
#endif
}

TEST(buildLog, openingEmptiesAnOldFile) {
  tempHome h;
  std::string p = h.path("x.log");
  writeText(p, "an older build's log that is longer");
  std::FILE* f = openBuildLog(p);
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  std::fclose(f);
  EXPECT_EQ(readText(p), "new");
  EXPECT_EQ(openBuildLog(h.path("no/such/folder/x.log")), nullptr);
}
}  // namespace
