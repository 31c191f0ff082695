// term::Command on Windows: a real child's exit status, collected output, environment,
// folder and hidden start, and the errors of a program or folder that is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "term/end_windows.h"
#include "term/term.h"
#include "windows/win.h"

namespace {

using wintest::helperPath;

// Each row starts the helper once, and its third argument is the text expected back on standard
// output. That argument also labels a failed check, so every row needs at least three.
TEST(WindowsCommand, statusAndCollectedOutput) {
  struct row {
    std::vector<std::string> args;
    bool collect;
    // Wide enough to hold a 32-bit exit code as a positive number: 3221225477 would turn into
    // -1073741819 in a signed 32-bit integer.
    long long status;
    std::string output;
  };
  const row rows[] = {
      {{"exit", "0", "hello"}, true, 0, "hello\r\n"},  // standard error is not collected
      {{"exit", "3", "a b  \"c\""}, true, 3, "a b  \"c\"\r\n"},
      {{"exit", "7", "ünï & ^ %PATH%"}, true, 7, "ünï & ^ %PATH%\r\n"},
      {{"exit", "3221225477", "crash code"}, true, 3221225477LL, "crash code\r\n"},  // unsigned
      {{"exit", "5", "dropped"}, false, 5, ""},
  };
  for (const row& r : rows) {
    term::command c = term::Command(helperPath(), r.args);
    c.collect = r.collect;
    auto res = c.run();
    ASSERT_TRUE(res) << res.error().text;
    EXPECT_EQ(res->status, r.status) << r.args[2];
    EXPECT_EQ(res->output, r.output) << r.args[2];
  }
}

// How a process ended, read through a handle: its code taken unsigned, or kNoStatus (a
// failure, never exit 0) through a handle that may wait for it but not read its code.
TEST(WindowsCommand, anExitCodeThatCannotBeReadIsAFailure) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The path is quoted because CreateProcessW gets no separate program name and takes the first
  // token of the line as the program. A space in the path would otherwise split it.
  std::wstring line = L"\"" + widen(helperPath()) + L"\" exit 7 seven";
  ASSERT_TRUE(
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
  CloseHandle(pi.hThread);
  HANDLE waitOnly = nullptr;
  // The duplicate carries SYNCHRONIZE alone, with no query right. Waiting on it works, but Windows
  // denies reading the exit code through it.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), pi.hProcess, GetCurrentProcess(), &waitOnly, SYNCHRONIZE, FALSE, 0));
  EXPECT_EQ(term::endStatus(waitOnly), term::kNoStatus);
  // Checked straight after endStatus, since a later system call could overwrite the thread's last
  // error.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // The process has ended by now, but its code stays readable while this handle is open, so it is
  // closed only at the end.
  EXPECT_EQ(term::endStatus(pi.hProcess), 7);
  CloseHandle(waitOnly);
  CloseHandle(pi.hProcess);
}

// Collected or not, run or spawned: a hidden window, no console window, and every stream
// but the collected output on NUL, so a program that reads its input ends at once.
TEST(WindowsCommand, startsHiddenWithItsStreamsOnNul) {
  const std::string hidden = "showwindow=1 show=0 consolewindow=0 ";
  term::command collected = term::Command(helperPath(), {"startup"});
  collected.collect = true;
  auto res = collected.run();
  ASSERT_TRUE(res) << res.error().text;
  // Collecting replaces standard output alone with a pipe; input and error remain character
  // devices.
  EXPECT_EQ(res->output, hidden + "in=char out=pipe err=char\r\n");

  wintest::tempFolder dir;
  // Without collecting there is no output to compare, so the helper is given a file to write its
  // line to, one for each way of starting.
  std::string ran = dir.path(L"ran"), spawned = dir.path(L"spawned");
  auto r = term::Command(helperPath(), {"startup", ran}).run();
  ASSERT_TRUE(r) << r.error().text;
  auto s = term::Command(helperPath(), {"startup", spawned}).spawn();
  ASSERT_TRUE(s) << s.error().text;
  // run has already waited for its child, but spawn has not, so its file is polled for.
  ASSERT_TRUE(wintest::within(std::chrono::seconds(15), [&] { return wintest::exists(spawned); }));
  for (const std::string& file : {ran, spawned}) {
    std::ifstream in(std::filesystem::path(widen(file)), std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(line, hidden + "in=char out=char err=char\r\n") << file;
  }
}

TEST(WindowsCommand, environmentAddedAndOverriddenWithoutCase) {
  // Set in the test's own environment, which the child inherits beneath the entries of c.env.
  SetEnvironmentVariableW(L"CORVANE_TEST_OLD", L"inherited");
  SetEnvironmentVariableW(L"CORVANE_TEST_KEPT", L"kept");
  struct row {
    std::string name, want;
  };
  const row rows[] = {
      {"CORVANE_TEST_NEW", "added"},
      {"CORVANE_TEST_OLD", "overridden"},  // given as corvane_test_old
      {"CORVANE_TEST_KEPT", "kept"},
      {"CORVANE_TEST_NONE", "<unset>"},
  };
  for (const row& r : rows) {
    term::command c = term::Command(helperPath(), {"env", r.name});
    c.env = {{"CORVANE_TEST_NEW", "added"}, {"corvane_test_old", "overridden"}};
    c.collect = true;
    auto res = c.run();
    ASSERT_TRUE(res) << res.error().text;
    EXPECT_EQ(res->output, r.want + "\r\n") << r.name;
  }
  // A null value deletes the variable, so tests that run later in this process do not inherit it.
  SetEnvironmentVariableW(L"CORVANE_TEST_OLD", nullptr);
  SetEnvironmentVariableW(L"CORVANE_TEST_KEPT", nullptr);
}

// A bare name through PATH and PATHEXT; a relative one from the command's folder.
TEST(WindowsCommand, foundOnPathOrFromItsFolder) {
  wintest::tempFolder dir;
  std::filesystem::create_directory(dir.dir / L"sub dir");
  std::filesystem::copy_file(wintest::beside(L"helper.exe"), dir.dir / L"sub dir" / L"corvane-helper.exe");
  // 32767 characters is the longest value Windows allows. The call returns the length without the
  // terminator, and resize trims the buffer to it.
  std::wstring oldPath(32767, L'\0');
  oldPath.resize(GetEnvironmentVariableW(L"PATH", oldPath.data(), 32767));
  SetEnvironmentVariableW(L"PATH", (dir.dir.wstring() + L"\\sub dir;" + oldPath).c_str());

  term::command bare = term::Command("corvane-helper", {"cwd"});
  bare.collect = true;
  // The working folder is the parent of the one holding the copy, so the bare name can only be
  // found through PATH, while cwd must still report this folder.
  bare.dir = dir.path();
  auto res = bare.run();
  // Restored before the assertion, because a failing ASSERT_TRUE leaves the test at once and later
  // tests would keep the changed PATH.
  SetEnvironmentVariableW(L"PATH", oldPath.c_str());
  ASSERT_TRUE(res) << res.error().text;
  EXPECT_EQ(res->output, dir.path() + "\r\n");

  // PATH is back to its old value here, so the name has to resolve against rel.dir.
  term::command rel = term::Command("sub dir\\corvane-helper.exe", {"cwd"});
  rel.collect = true;
  rel.dir = dir.path();
  res = rel.run();
  ASSERT_TRUE(res) << res.error().text;
  EXPECT_EQ(res->output, dir.path() + "\r\n");
}

TEST(WindowsCommand, errorsNameWhatIsMissing) {
  wintest::tempFolder dir;
  std::string notProgram = dir.path(L"not-a-program.exe");
  // The file exists under an .exe name but holds only text, so the lookup succeeds and the error
  // comes from starting it. It is opened without sharing, so it must be closed before the attempt.
  HANDLE f = CreateFileW(widen(notProgram).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  WriteFile(f, "just text", 9, &done, nullptr);
  CloseHandle(f);
  std::string missingDir = dir.path(L"no such folder");
  struct row {
    std::string name, dir, want;
  };
  // A name with a folder part is reported as a missing file, while a bare name is reported as not
  // found in PATH even when a working folder is set.
  const row rows[] = {
      {"corvane-no-such-program", "", "exec: \"corvane-no-such-program\": executable file not found in %PATH%"},
      {dir.path(L"nothing.exe"), "", "exec: \"" + dir.path(L"nothing.exe") + "\": file does not exist"},
      {"nothing", dir.path(), "exec: \"nothing\": executable file not found in %PATH%"},
      {helperPath(), missingDir, "chdir " + missingDir + ": " + systemText(ERROR_DIRECTORY)},
      {notProgram, "", systemText(ERROR_BAD_EXE_FORMAT)},
  };
  for (const row& r : rows) {
    term::command c = term::Command(r.name, {"probe"});
    c.dir = r.dir;
    auto res = c.run();
    ASSERT_FALSE(res) << r.name;
    EXPECT_EQ(res.error().text, r.want);
    // The same command is started again through spawn, which must report a failed start itself
    // with the same text, although it never waits for a child.
    auto sp = c.spawn();
    ASSERT_FALSE(sp) << r.name;
    EXPECT_EQ(sp.error().text, r.want);
  }
}

TEST(WindowsCommand, spawnReturnsAtOnceAndTheProgramRuns) {
  wintest::tempFolder dir;
  std::string marker = dir.path(L"marker");
  // The helper creates the marker only after its delay, so a marker already present when spawn
  // returns would mean that spawn had waited.
  auto st = term::Command(helperPath(), {"sleep", marker, "1"}).spawn();
  ASSERT_TRUE(st) << st.error().text;
  EXPECT_FALSE(wintest::exists(marker));  // still sleeping: spawn did not wait
  EXPECT_TRUE(wintest::within(std::chrono::seconds(15), [&] { return wintest::exists(marker); }));
}

}  // namespace
