// term::Start on Windows: the program in a pseudo console. Whether the system's pseudo
// console passes output on is asked once, of a probe child that prints one known line;
// where it does not (Wine 8 does not), the cases that read output are skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "term/screen.h"
#include "term/term.h"
#include "windows/win.h"

namespace {

using namespace std::chrono_literals;

struct finished {
  std::string output;  // what the terminal screen shows, as the build log would hold it
  long long status = -1;
  bool ended = false;  // the stream ended and Wait returned in time
};

// Reads the program to the end of its stream and waits for it; a program still going after
// `limit` is killed and reported as not ended.
finished readAll(std::unique_ptr<term::Proc> p, std::chrono::seconds limit = 20s) {
  term::Proc* proc = p.get();
  auto f = std::async(std::launch::async, [proc] {
    term::Screen screen;
    finished r;
    char buf[4096];
    for (size_t n; (n = proc->Read(buf, sizeof buf)) > 0;) {
      screen.feed(std::string_view(buf, n));
      r.output += screen.takeLog();
    }
    r.output += screen.liveLog();
    r.status = proc->Wait();
    return r;
  });
  if (f.wait_for(limit) != std::future_status::ready) {
    term::Kill(proc->Pid);
    finished r = f.get();
    r.ended = false;
    return r;
  }
  finished r = f.get();
  r.ended = true;
  return r;
}

const char kProbeLine[] = "corvane probe line";

bool consoleGivesOutput() {
  static const bool gives = [] {
    auto p = term::Start("", wintest::helperPath(), {"probe"});
    return p && readAll(std::move(*p)).output.find(kProbeLine) != std::string::npos;
  }();
  return gives;
}

#define SKIP_WITHOUT_CONSOLE_OUTPUT() \
  if (!consoleGivesOutput())          \
  GTEST_SKIP() << "the system's pseudo console passes no output on (a probe child's line never came)"

TEST(WindowsConsole, outputArrives) {
  SKIP_WITHOUT_CONSOLE_OUTPUT();
  struct row {
    std::vector<std::string> args;
    std::string want;
  };
  const row rows[] = {
      {{"exit", "0", "plain text"}, "plain text"},
      {{"exit", "0", "ünï & ^ %PATH% \"q\""}, "ünï & ^ %PATH% \"q\""},
  };
  for (const row& r : rows) {
    auto p = term::Start("", wintest::helperPath(), r.args);
    ASSERT_TRUE(p) << p.error().text;
    finished f = readAll(std::move(*p));
    ASSERT_TRUE(f.ended);
    EXPECT_NE(f.output.find(r.want), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("to stderr"), std::string::npos) << f.output;  // both streams are the console
  }
}

TEST(WindowsConsole, runsInItsFolder) {
  SKIP_WITHOUT_CONSOLE_OUTPUT();
  wintest::tempFolder dir;
  auto p = term::Start(dir.path(), wintest::helperPath(), {"cwd"});
  ASSERT_TRUE(p) << p.error().text;
  finished f = readAll(std::move(*p));
  EXPECT_NE(f.output.find(dir.path()), std::string::npos) << f.output;
}

// These need no output, so they run wherever a pseudo console can be made.
TEST(WindowsConsole, exitStatus) {
  for (long long code : {0LL, 1LL, 42LL, 3221225477LL}) {
    auto p = term::Start("", wintest::helperPath(), {"exit", std::to_string(code), "bye"});
    ASSERT_TRUE(p) << p.error().text;
    finished f = readAll(std::move(*p));
    ASSERT_TRUE(f.ended);
    EXPECT_EQ(f.status, code);
  }
}

// The terminal's type and size reach the setup whatever the launcher's own environment says.
TEST(WindowsConsole, theTerminalTypeAndSizeReachTheSetup) {
  wintest::tempFolder dir;
  _putenv_s("TERM", "dumb");
  _putenv_s("COLUMNS", "80");
  struct row {
    const char* name;
    const char* want;
  } rows[] = {{"TERM", "xterm-256color\r\n"}, {"COLUMNS", "250\r\n"}, {"LINES", "50\r\n"}};
  for (const row& r : rows) {
    std::string file = dir.path(widen(r.name));
    auto p = term::Start("", wintest::helperPath(), {"env", r.name, file});
    ASSERT_TRUE(p) << p.error().text;
    finished f = readAll(std::move(*p));
    ASSERT_TRUE(f.ended);
    EXPECT_EQ(f.status, 0);
    std::ifstream in(std::filesystem::path(widen(file)), std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, r.want) << r.name;
  }
  _putenv_s("TERM", "");
  _putenv_s("COLUMNS", "");
}

TEST(WindowsConsole, killEndsARunningSetup) {
  wintest::tempFolder dir;
  std::string pidFile = dir.path(L"pids"), marker = dir.path(L"marker");
  auto p = term::Start("", wintest::helperPath(), {"tree", pidFile, marker, "30"});
  ASSERT_TRUE(p) << p.error().text;
  int pid = (*p)->Pid;
  auto t0 = std::chrono::steady_clock::now();
  std::thread killer([&] {
    wintest::within(20s, [&] { return wintest::exists(pidFile); });
    term::Kill(pid);
  });
  finished f = readAll(std::move(*p), 40s);
  killer.join();
  EXPECT_TRUE(f.ended);
  EXPECT_EQ(f.status, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 25s);
  EXPECT_TRUE(wintest::gone(static_cast<DWORD>(pid)));
}

TEST(WindowsConsole, startErrorsNameWhatIsMissing) {
  wintest::tempFolder dir;
  std::string missingDir = dir.path(L"gone");
  struct row {
    std::string dir, name, want;
  };
  const row rows[] = {
      {"", "corvane-no-such-setup", "exec: \"corvane-no-such-setup\": executable file not found in %PATH%"},
      {dir.path(), "setup\\run.cmd", "exec: \"setup\\run.cmd\": file does not exist"},
      {missingDir, wintest::helperPath(), "chdir " + missingDir + ": " + systemText(ERROR_DIRECTORY)},
  };
  for (const row& r : rows) {
    auto p = term::Start(r.dir, r.name, {});
    ASSERT_FALSE(p) << r.name;
    EXPECT_EQ(p.error().text, r.want);
  }
}

}  // namespace
