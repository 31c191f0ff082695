// The first error of a build log: which lines read as errors, that a compiler's own line
// wins over the build tool's summary above it, and its line number in the file; through
// finish, for the fail screen, from a real failing compile's recorded output.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "pipeline/errors.h"
#include "pipeline/output.h"
#include "runs.h"
#include "support.h"
#include "term/screen.h"

namespace {

TEST(errorRank, readsTheMarkersOfRealTools) {
  struct row {
    const char* line;
    int rank;
  } rows[] = {
      {"src/b.c:1:22: error: 'window_lenght' undeclared", 2},
      {"/tmp/x/proj/b.c:12: fatal error: zip.h: No such file or directory", 2},
      {"C:\\src\\b.c(12): error C2065: 'x': undeclared identifier", 2},
      {"error: could not compile `demo` due to previous error", 1},
      {"  Error: Cannot find module 'left-pad'", 1},
      {"FAILED: CMakeFiles/demo.dir/b.c.o ", 1},
      {"npm ERR! code E404", 1},
      {"Traceback (most recent call last):", 1},
      {"fatal: repository 'x' not found", 1},
      {"[ 50%] error handling tests", 0},
      {"-- Performing Test HAVE_ERROR_H - Failed", 0},
      {"src/a.c:1:19: warning: unused variable 'unused' [-Wunused-variable]", 0},
      {"cc -Werror=implicit -c a.c", 0},
      {"0 errors: none", 0},
  };
  for (const row& r : rows) EXPECT_EQ(errorRank(r.line), r.rank) << r.line;
}

TEST(findFirstError, theCompilersLineWithItsNumber) {
  tempHome h;
  struct row {
    const char* what;
    std::string log;
    std::string text;
    int64_t line;
  } rows[] = {
      {"the compiler's line over the summary above it",
       "head\nFAILED: b.o\nb.c:1:2: error: one\nb.c:3:4: error: two\nninja: build stopped\n", "b.c:1:2: error: one", 3},
      {"the first generic marker when no compiler speaks", "a\nnpm ERR! code 1\nError: later\n", "npm ERR! code 1", 2},
      {"no error at all", "all\nfine\n", "", 0},
      {"a last line without its line end", "x\nfatal: gone", "fatal: gone", 2},
      {"a huge line is cut, its start kept", "a\n" + std::string("e.c:9:1: error: ") + std::string(10000, 'z') + "\n",
       "e.c:9:1: error: " + std::string(maxErrorBytes - 16, 'z'), 2},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    writeText(h.path("b.log"), r.log);
    firstError e = findFirstError(h.path("b.log"));
    EXPECT_EQ(e.text, r.text);
    EXPECT_EQ(e.line, r.line);
  }
  EXPECT_EQ(findFirstError(h.path("none.log")).line, 0);
  // Read no further than the limit.
  writeText(h.path("far.log"), std::string(1 << 20, '\n') + "fatal: late\n");
  EXPECT_EQ(findFirstError(h.path("far.log"), 1 << 16).line, 0);
}

std::string fixture(const char* name) {
  std::ifstream f(std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/term/" + name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Ninja's failing compile as it was recorded: the fail screen's fields name gcc's error and
// the line the log has it on.
TEST(findFirstError, aRecordedFailingCompileThroughFinish) {
  tempHome h;
  App a;
  a.scr = screenWork;
  a.logPath = h.path("b.log");
  std::FILE* logf = std::fopen(a.logPath.c_str(), "w+b");
  std::string head = buildLogHeader("owner/tide", "c0ffee", "/game", "/home/player/tide");
  std::fwrite(head.data(), 1, head.size(), logf);
  auto run = testRun(a, logf);
  run->out("> cmake --build build\n");
  term::Screen screen;
  std::string bytes = fixture("cmake_ninja_fail.bin");
  for (size_t i = 0; i < bytes.size(); i += 4096) run->show(screen, std::string_view(bytes).substr(i, 4096));
  run->showEnd(screen);
  run->finish(1);
  auto lines = split(readText(a.logPath), '\n');
  buildView v = a.view.copy();
  ASSERT_GT(v.errorAt, 0);
  ASSERT_LE(size_t(v.errorAt), lines.size());
  EXPECT_EQ(lines[v.errorAt - 1], v.errorText);
  EXPECT_NE(v.errorText.find("b.c:1:22: error: \xe2\x80\x98window_lenght\xe2\x80\x99 undeclared"), std::string::npos)
      << v.errorText;
  // A build that succeeds looks for nothing.
  App ok;
  ok.scr = screenWork;
  ok.logPath = h.path("ok.log");
  writeText(ok.logPath, "b.c:1:2: error: old\n");
  testRun(ok, std::fopen(ok.logPath.c_str(), "ab"))->finish(0);
  EXPECT_EQ(ok.view.copy().errorAt, 0);
}

}  // namespace
