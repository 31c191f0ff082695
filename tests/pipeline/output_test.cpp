// out() and the step lines: what the work screen's lines, counter and step text become for a
// stream of chunks, and what the build log receives; the log's name and header.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "pipeline/output.h"
#include "runs.h"
#include "support.h"
#include "term/screen.h"
#include "term/term.h"

namespace {
// The brackets must open the trimmed line and hold two plain numbers, with some text after them. A
// number too large for int64_t stays at INT64_MAX, and 0/0 still counts as a step.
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
    // On a mismatch only the return value is checked; what the call leaves in `s` is not part of
    // the rule.
    ASSERT_EQ(readStep(r.line, s), r.match);
    if (!r.match) continue;
    EXPECT_EQ(s.step, r.step);
    EXPECT_EQ(s.steps, r.steps);
    EXPECT_EQ(s.text, r.text);
  }
}

TEST(out, chunksBecomeLinesStepsAndLog) {
  struct row {
    const char* what;
    // Chunk borders carry no meaning: "[2/", "5] Two" and "\n" must give the same step as one
    // piece would.
    std::vector<std::string> chunks;
    // The last element is the line still open, so output that ends in a line feed leaves "" there.
    // In the row on whole characters, maxLineBytes - 3 letters and a two-byte é leave one byte
    // free: the tab's four spaces and the three-byte check mark no longer fit, but the "b" does.
    std::vector<std::string> lines;
    // The log gets the raw bytes, broken ones, tabs and those past the cap included; only a
    // carriage return changes, into a line feed.
    std::string log;
    int64_t step, steps;
    std::string stepText;
  } rows[] = {
      {"carriage returns rewrite the line, the log keeps each",
       {"10%\r55%\r100%\n"},
       {"100%", ""},
       "10%\n55%\n100%\n",
       0,
       0,
       "start"},
      {"a tab is four spaces on screen only", {"a\tb"}, {"a    b"}, "a\tb", 0, 0, "start"},
      {"a step counts once its line feed arrives", {"[1/3] One"}, {"[1/3] One"}, "[1/3] One", 0, 0, "start"},
      {"a step split over chunks", {"[2/", "5] Two", "\n"}, {"[2/5] Two", ""}, "[2/5] Two\n", 2, 5, "Two"},
      {"the line stays untrimmed on screen",
       {"  [4/9]  Four  \nnext"},
       {"  [4/9]  Four  ", "next"},
       "  [4/9]  Four  \nnext",
       4,
       9,
       "Four"},
      {"a later step with smaller numbers wins",
       {"[7/9] Seven\n[2/3] Two\n"},
       {"[7/9] Seven", "[2/3] Two", ""},
       "[7/9] Seven\n[2/3] Two\n",
       2,
       3,
       "Two"},
      {"a step line rewritten by CR is the rewritten text",
       {"[1/2] Old\r[2/2] New\n"},
       {"[2/2] New", ""},
       "[1/2] Old\n[2/2] New\n",
       2,
       2,
       "New"},
      {"a broken byte is one replacement character on screen",
       {"a\xff"
        "b"},
       {"a\xef\xbf\xbd"
        "b"},
       "a\xff"
       "b",
       0,
       0,
       "start"},
      {"UTF-8 passes",
       {"caf\xc3\xa9 \xe2\x9c\x93\n"},
       {"caf\xc3\xa9 \xe2\x9c\x93", ""},
       "caf\xc3\xa9 \xe2\x9c\x93\n",
       0,
       0,
       "start"},
      {"a step line past the line's cap keeps its head on screen and all of it in the log",
       {"[1/2] " + std::string(maxLineBytes, 'x') + "\n"},
       {"[1/2] " + std::string(maxLineBytes - 6, 'x'), ""},
       "[1/2] " + std::string(maxLineBytes, 'x') + "\n",
       1,
       2,
       std::string(maxLineBytes - 6, 'x')},
      {"the cap takes whole characters, a tab whole or not at all",
       {std::string(maxLineBytes - 3, 'a'), "\xc3\xa9", "\t", "\xe2\x9c\x93", "b\n"},
       {std::string(maxLineBytes - 3, 'a') + "\xc3\xa9"
                                             "b",
        ""},
       std::string(maxLineBytes - 3, 'a') + "\xc3\xa9\t\xe2\x9c\x93"
                                            "b\n",
       0,
       0,
       "start"},
      {"a carriage return starts a capped line afresh",
       {std::string(maxLineBytes + 10, 'z') + "\rnew"},
       {"new"},
       std::string(maxLineBytes + 10, 'z') + "\nnew",
       0,
       0,
       "start"},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    App a;
    auto run = testRun(a, std::tmpfile());
    // Seeded before any output, so a row that still expects "start" proves that no step line was
    // taken.
    a.view.with([](buildView& v) { v.stepText = "start"; });
    for (auto& c : r.chunks) run->out(c);
    buildView v = a.view.copy();
    EXPECT_EQ(v.lines, r.lines);
    EXPECT_EQ(logText(run->log()), r.log);
    EXPECT_EQ(v.step, r.step);
    EXPECT_EQ(v.steps, r.steps);
    EXPECT_EQ(v.stepText, r.stepText);
  }
}

TEST(out, keepsTheNewest5000LinesAndWorksWithoutALog) {
  App a;
  std::string s;
  // The 5001 ended lines and the empty open one make 5002. The two oldest, "0" and "1", are
  // dropped, so the front is "2".
  for (int i = 0; i <= 5000; i++) s += std::to_string(i) + "\n";  // 5001 line feeds
  testRun(a)->out(s);
  buildView v = a.view.copy();
  ASSERT_EQ(v.lines.size(), 5000u);
  EXPECT_EQ(v.lines.front(), "2");
  EXPECT_EQ(v.lines[v.lines.size() - 2], "5000");
  EXPECT_EQ(v.lines.back(), "");
}

// The setup's output through its screen: real tools' recordings give the lines and the log
// that tmux shows of the same bytes, after the launcher's own lines.
std::string readBytes(const std::string& path) {
  // Binary mode keeps carriage returns and escape bytes as recorded. A file that cannot be opened
  // reads as empty.
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Levels differences that don't show on a terminal: spaces at line ends and empty lines at the
// bottom. Lines are trimmed first, so that one of blanks only counts as empty in the second loop;
// empty lines in the middle stay.
std::vector<std::string> normalised(std::vector<std::string> ls) {
  for (std::string& l : ls)
    while (!l.empty() && l.back() == ' ') l.pop_back();
  while (!ls.empty() && ls.back().empty()) ls.pop_back();
  return ls;
}

// A final line feed adds no empty element here, unlike in the view's lines: "a\n" gives just "a".
// Comparisons between the two therefore go through normalised().
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A build's output: the echo of the command, then `bytes` read by read through the screen.
void showAll(buildRun& run, const std::string& bytes, size_t read = 4096) {
  // The echo goes through out(), not the screen, so it stands in front of the tool's rows and
  // cursor movements in the recording don't reach it.
  run.out("> setup\n");
  term::Screen screen(term::kRows, term::kCols, maxLineBytes);
  // substr shortens the last piece by itself. `read` must not be 0, or the loop would never
  // advance.
  for (size_t i = 0; i < bytes.size(); i += read) run.show(screen, std::string_view(bytes).substr(i, read));
  run.showEnd(screen);
}

TEST(show, realToolsGiveWhatTmuxShows) {
  const std::string dir = std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/term/";
  for (const char* name : {"cmake_ninja", "cmake_ninja_fail", "make", "npm_install", "tqdm_rich", "git_clone", "curl",
                           "tput", "gcc_urls_st", "gcc_urls_bel", "wrap"}) {
    SCOPED_TRACE(name);
    // The recordings hold the tool's output only, so the echo that showAll writes first is added
    // by hand.
    std::vector<std::string> want = {"> setup"};
    for (std::string& l : normalised(linesOf(readBytes(dir + name + ".tmux.txt")))) want.push_back(l);
    App a;
    auto run = testRun(a, std::tmpfile());
    showAll(*run, readBytes(dir + name + ".bin"));
    buildView v = a.view.copy();
    EXPECT_EQ(normalised(v.lines), want);
    EXPECT_EQ(normalised(linesOf(logText(run->log()))), want);
    // Tints run parallel to the lines, one entry for each, also after rows were redrawn.
    EXPECT_EQ(v.tints.size(), v.lines.size());
  }
}

TEST(show, redrawnStepLinesMoveTheStep) {
  struct row {
    const char* what;
    // In the second row the cursor goes up two rows from below "next", which lands on "[1/5] one";
    // the redraw there moves the step to 4. In the spinner row the cursor returns to the first
    // column and the line is erased, so the step text stands at its start.
    std::string bytes;
    int64_t step, steps;
    std::string stepText;
  } rows[] = {
      {"ninja's status, no line feed", "\r[2/4] a\x1b[K\r[3/4] b\x1b[K", 3, 4, "b"},
      {"a step line redrawn above the cursor", "[1/5] one\r\nnext\r\n\x1b[2A\r[4/5] four\x1b[K\r\n\r\n", 4, 5, "four"},
      {"a row that only scrolls is not drawn again", "[2/9] two\r\nplain\r\n", 2, 9, "two"},
      {"npm's spinner in front of a step line", "\xe2\xa0\x99\x1b[1G\x1b[0K[3/4] c\r\n", 3, 4, "c"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Once in a single read and once byte by byte, which cuts escape sequences and multi-byte
    // characters in the middle.
    for (size_t read : {r.bytes.size(), size_t(1)}) {
      App a;
      showAll(*testRun(a), r.bytes, read);
      buildView v = a.view.copy();
      EXPECT_EQ(v.step, r.step);
      EXPECT_EQ(v.steps, r.steps);
      EXPECT_EQ(v.stepText, r.stepText);
    }
  }
  // Ninja's recording: the bar follows each redraw of its status line to the last step.
  App a;
  auto run = testRun(a);
  std::string ninja = readBytes(std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/term/cmake_ninja.bin");
  term::Screen screen;
  std::vector<int64_t> seen;
  run->out("> setup\n");
  // One byte per read makes each intermediate step visible in the view; a larger read could jump
  // over some of them.
  for (char c : ninja) {
    run->show(screen, std::string_view(&c, 1));
    int64_t step = a.view.read([](const buildView& v) { return v.step; });
    // Records changes only. The leading 0 is the step before the first status line, and a skipped
    // or repeated step would alter the list.
    if (seen.empty() || seen.back() != step) seen.push_back(step);
  }
  // showEnd is not called here, so the steps have to arrive while the output is still running.
  EXPECT_EQ(seen, (std::vector<int64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(a.view.copy().stepText, "Linking C executable demo");
}

// Floods: a line that never ends and a stream of short lines keep the screen's lines bounded
// while the log gets every byte.
TEST(show, floodsStayBounded) {
  App a;
  auto run = testRun(a, std::tmpfile());
  std::string endless(3 << 20, 'x');
  std::string yes;
  for (int i = 0; i < (1 << 19); i++) yes += "y\r\n";  // the terminal turns a line feed into CR LF
  showAll(*run, endless + "\r\n" + yes);
  buildView v = a.view.copy();
  EXPECT_LE(v.lines.size(), 5000u);
  // ASSERT rather than EXPECT, so that one line over the cap ends the test instead of reporting
  // thousands.
  for (const std::string& l : v.lines) ASSERT_LE(l.size(), maxLineBytes);
  std::string text = logText(run->log());
  // Each CR LF is one line feed in the log, so "y\r\n" shrinks from 3 bytes to 2 and the endless
  // line gains 1: 8 + 3145728 + 1 + 1048576 = 4194313 bytes.
  EXPECT_EQ(text.size(), std::string("> setup\n").size() + endless.size() + 1 + yes.size() / 3 * 2);
  EXPECT_EQ(v.lines[v.lines.size() - 2], "y");
}

// A launcher's line after the setup's screen leaves the screen as it was.
TEST(show, aLineOfTheLauncherAfterTheScreenFollowsIt) {
  App a;
  auto run = testRun(a, std::tmpfile());
  // The output stops inside the row "b", with no line feed after it.
  showAll(*run, "[1/2] a\r\nb");
  run->out("\nafter\n");
  // The launcher's leading line feed only closes "b" on screen. The log has already ended that
  // row, so the same line feed shows there as an empty line.
  EXPECT_EQ(a.view.copy().lines, (std::vector<std::string>{"> setup", "[1/2] a", "b", "after", ""}));
  EXPECT_EQ(logText(run->log()), "> setup\n[1/2] a\nb\n\nafter\n");
}

TEST(buildLog, nameAndHeader) {
  // Copied, because the pointer from getenv need not survive the setenv below.
  std::string oldTz = std::getenv("TZ") ? std::getenv("TZ") : "";
  setenv("TZ", "UTC", 1);
  tzset();
  clock_time t = std::chrono::system_clock::from_time_t(1798696752);  // 2026-12-31 05:59:12 UTC
  EXPECT_EQ(buildLogName("tidewright-native", t), "tidewright-native-20261231-055912.log");
  EXPECT_EQ(buildLogName("x", std::chrono::system_clock::from_time_t(0)), "x-19700101-000000.log");
  // TZ belongs to the whole process, so it is put back for the tests that follow; tzset makes the
  // time functions take it up.
  oldTz.empty() ? unsetenv("TZ") : setenv("TZ", oldTz.c_str(), 1);
  tzset();
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(
      buildLogHeader("owner/name", "5f3a9c1e", "/games/tw", "/home/u/corvane/name"),
      "corvane installer: owner/name at 5f3a9c1e, linux/amd64\ngame: /games/tw\nbuilding in: /home/u/corvane/name\n");
#endif
}

// Two builds started in the same second, in one window or two, each get a log of their
// own: an older log is never emptied nor replaced, and whatever stands at a name is passed by.
TEST(buildLog, aNameIsNeverUsedTwice) {
  tempHome h;
  clock_time t = std::chrono::system_clock::from_time_t(1798696752);
  std::string folder = h.path("logs"), first, second, third;
  ASSERT_TRUE(makeDirs(folder));
  ownedLog a = openBuildLog(folder, "x", t, first);
  ASSERT_NE(a, nullptr);
  std::fputs("the first build's log", a.get());
  // Puts the text in the file before the second open. Left in the buffer, it would be written at
  // close, and an open that emptied the file could go unnoticed.
  std::fflush(a.get());
  ownedLog b = openBuildLog(folder, "x", t, second);
  ASSERT_NE(b, nullptr);
  std::fputs("the second", b.get());
  // Closing writes out what is still buffered, so both logs must be closed before they are read
  // back.
  b.reset();
  a.reset();
  EXPECT_EQ(first, joinPath(folder, buildLogName("x", t)));
  EXPECT_EQ(second, joinPath(folder, buildLogName("x", t, 2)));
  EXPECT_TRUE(second.ends_with("-2.log")) << second;
  EXPECT_EQ(readText(first), "the first build's log");
  EXPECT_EQ(readText(second), "the second");
#if !defined(_WIN32)
  // A pipe stands at the third name and a link to the first log at the fourth. Both are passed by,
  // and the first log is read again below to show that nothing was written through the link.
  ASSERT_EQ(mkfifo(joinPath(folder, buildLogName("x", t, 3)).c_str(), 0644), 0);
  ASSERT_EQ(symlink(first.c_str(), joinPath(folder, buildLogName("x", t, 4)).c_str()), 0);
  ASSERT_NE(openBuildLog(folder, "x", t, third), nullptr);
  EXPECT_EQ(third, joinPath(folder, buildLogName("x", t, 5)));
  EXPECT_EQ(readText(first), "the first build's log");
#endif
  std::string none;
  EXPECT_EQ(openBuildLog(h.path("no/such/folder"), "x", t, none), nullptr);
  // The path is filled in even when the open fails, with the first name tried.
  EXPECT_EQ(none, joinPath(h.path("no/such/folder"), buildLogName("x", t)));
}

// A flood stops the log at its bound with a line saying so; the end of the flood is written
// at the log's end, after a line saying how much was left out.
TEST(buildLog, aFloodStopsAtTheBoundAndKeepsItsEnd) {
  tempHome h;
  std::string path;
  ASSERT_TRUE(makeDirs(h.path("logs")));
  ownedLog owned = openBuildLog(h.path("logs"), "flood", std::chrono::system_clock::now(), path);
  ASSERT_NE(owned, nullptr);
  // release() hands the file over to the test, which closes it itself below, after end() has
  // written the tail.
  std::FILE* f = owned.release();
  logBound b;
  b.max = 1000;
  b.tailMax = 100;
  std::string all;
  // The numbers with their commas make 20 + 270 + 1200 = 1490 bytes, so 390 are left out between
  // the first 1000 and the last 100.
  for (int i = 0; i < 400; i++) {
    std::string chunk = std::to_string(i) + ",";
    all += chunk;
    b.write(f, chunk);
  }
  b.end(f);
  std::fclose(f);
  std::string log = readText(path);
  std::string stop = "\n== the build log stops growing here, at 0 MB; the last 0 MB of the output follow at its end\n";
  size_t at = log.find(stop);
  ASSERT_NE(at, std::string::npos) << log;
  // The bound holds to the byte: 998 bytes are in when "277," arrives, and only its "27" still
  // goes in front of the stop line.
  EXPECT_EQ(log.substr(0, at), all.substr(0, 1000));
  std::string rest = log.substr(at + stop.size());
  std::string said =
      "\n== " + std::to_string(all.size() - 1000 - 100) + " bytes of output were left out; the last 100 bytes follow\n";
  EXPECT_EQ(rest, said + all.substr(all.size() - 100));

  logBound small;  // a log that never reaches its bound has no such lines
  std::string quiet = h.path("quiet.log");
  std::FILE* q = std::fopen(quiet.c_str(), "w+");
  small.write(q, "short");
  small.end(q);
  std::fclose(q);
  EXPECT_EQ(readText(quiet), "short");
}
}  // namespace
