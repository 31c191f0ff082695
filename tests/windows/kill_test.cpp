// term::Kill on Windows: a child that has started a grandchild, both gone when Kill returns,
// whether the child came from Start (its job) or from elsewhere (taskkill).
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <future>

#include "term/term.h"
#include "windows/win.h"

namespace {

using namespace std::chrono_literals;

// The tree helper's two pids, once it has written them.
std::pair<DWORD, DWORD> treePids(const std::string& pidFile) {
  std::pair<DWORD, DWORD> p{0, 0};
  if (!wintest::within(20s, [&] { return wintest::exists(pidFile); })) return p;
  std::ifstream(std::filesystem::path(widen(pidFile))) >> p.first >> p.second;
  return p;
}

// Starts `exe` (built beside the test) with the command line `line`, without a window; its
// process handle, or null when it did not start.
HANDLE startBeside(const wchar_t* exe, std::wstring line, DWORD* pid = nullptr) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(wintest::beside(exe).c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &si, &pi))
    return nullptr;
  CloseHandle(pi.hThread);
  if (pid) *pid = pi.dwProcessId;
  return pi.hProcess;
}

// The grandchild writes its marker a second after it starts unless it was ended.
void expectTreeGone(DWORD child, DWORD grandchild, const std::string& marker) {
  EXPECT_TRUE(wintest::gone(child));
  EXPECT_TRUE(wintest::gone(grandchild));
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(wintest::exists(marker)) << "the grandchild ran on";
}

// Also when the child left the job, as a compiler server may (the "escape" tree).
TEST(WindowsKill, endsAStartedTreeAndItsTerminal) {
  for (const char* mode : {"tree", "escape"}) {
    SCOPED_TRACE(mode);
    wintest::tempFolder dir;
    std::string pidFile = dir.path(L"pids"), marker = dir.path(L"marker");
    auto p = term::Start("", wintest::helperPath(), {mode, pidFile, marker, "1"});
    ASSERT_TRUE(p) << p.error().text;
    auto proc = std::move(*p);
    auto reader = std::async(std::launch::async, [&] {
      char buf[4096];
      while (proc->Read(buf, sizeof buf) > 0) {
      }
      return proc->Wait();
    });
    // A failed check below still ends the tree, so the reader ends and the test with it.
    struct ender {
      int pid;
      std::future<long long>& reader;
      ~ender() {
        if (reader.valid() && reader.wait_for(0s) != std::future_status::ready) term::Kill(pid);
      }
    } end{proc->Pid, reader};
    auto [child, grandchild] = treePids(pidFile);
    ASSERT_EQ(child, static_cast<DWORD>(proc->Pid));
    ASSERT_NE(grandchild, 0u);
    term::Kill(proc->Pid);
    expectTreeGone(child, grandchild, marker);
    ASSERT_EQ(reader.wait_for(10s), std::future_status::ready) << "the output did not end";
    EXPECT_EQ(reader.get(), 1);  // the job's exit code
    if (HasFailure()) return;
  }
}

// A launcher that dies while its setup runs (ended from outside, as a crash ends it) takes the
// setup's tree along, a child that left the setup's job included; one whose setup ended
// leaves alone what that setup left running.
TEST(WindowsKill, aLauncherThatDiesTakesItsSetupAlong) {
  for (const wchar_t* mode : {L"tree", L"escape"}) {
    SCOPED_TRACE(narrow(mode));
    wintest::tempFolder dir;
    std::string pidFile = dir.path(L"pids"), marker = dir.path(L"marker");
    std::wstring line = L"hold_setup \"" + widen(wintest::helperPath()) + L"\" " + mode + L" \"" + widen(pidFile) +
                        L"\" \"" + widen(marker) + L"\" 2";
    HANDLE launcher = startBeside(L"hold_setup.exe", line);
    ASSERT_TRUE(launcher);
    auto [child, grandchild] = treePids(pidFile);
    EXPECT_TRUE(wintest::within(10s, [&] { return wintest::exists(marker + ".job"); })) << "never in a job";
    TerminateProcess(launcher, 1);
    WaitForSingleObject(launcher, INFINITE);
    CloseHandle(launcher);
    ASSERT_NE(child, 0u);
    ASSERT_NE(grandchild, 0u);
    EXPECT_TRUE(wintest::within(10s, [&] { return wintest::gone(child) && wintest::gone(grandchild); }));
    std::this_thread::sleep_for(2500ms);
    EXPECT_FALSE(wintest::exists(marker)) << "the setup's tree ran on without its launcher";
    if (HasFailure()) return;
  }
}

// Also one that left the job and was caught meanwhile ("escape-end" waits for the catch).
TEST(WindowsKill, aSetupThatEndedLeavesWhatItStartedRunning) {
  for (const char* mode : {"leave", "escape-end"}) {
    SCOPED_TRACE(mode);
    wintest::tempFolder dir;
    std::string marker = dir.path(L"marker");
    auto p = term::Start("", wintest::helperPath(), {mode, marker, "3"});
    ASSERT_TRUE(p) << p.error().text;
    auto proc = std::move(*p);
    char buf[4096];
    while (proc->Read(buf, sizeof buf) > 0) {
    }
    EXPECT_EQ(proc->Wait(), 0);
    proc.reset();
    EXPECT_TRUE(wintest::within(15s, [&] { return wintest::exists(marker); }))
        << "the finished setup's sleeper was ended";
  }
}

// Whether this system's taskkill takes /T, by its usage text (Wine 8's knows only /f, /im
// and /pid).
bool taskkillEndsTrees() {
  term::command c = term::Command("taskkill", {"/?"});
  c.collect = true;
  auto r = c.run();
  if (!r) return false;
  for (size_t i = r->output.find('/'); i != std::string::npos; i = r->output.find('/', i + 1))
    if (i + 1 < r->output.size() && (r->output[i + 1] == 'T' || r->output[i + 1] == 't') &&
        (i + 2 == r->output.size() || !std::isalpha(static_cast<unsigned char>(r->output[i + 2]))))
      return true;
  return false;
}

TEST(WindowsKill, endsATreeStartedElsewhere) {
  if (!taskkillEndsTrees()) GTEST_SKIP() << "this system's taskkill has no /T (Wine 8's has not)";
  wintest::tempFolder dir;
  std::string pidFile = dir.path(L"pids"), marker = dir.path(L"marker");
  std::wstring line = L"helper tree \"" + widen(pidFile) + L"\" \"" + widen(marker) + L"\" 1";
  DWORD pid = 0;
  HANDLE process = startBeside(L"helper.exe", line, &pid);
  ASSERT_TRUE(process);
  auto [child, grandchild] = treePids(pidFile);
  ASSERT_EQ(child, pid);
  ASSERT_NE(grandchild, 0u);
  term::Kill(static_cast<int>(pid));
  EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0);
  CloseHandle(process);
  expectTreeGone(child, grandchild, marker);
}

// None of these is an error; were the test's own pid taken, taskkill would end this test
// program and the run would report it.
TEST(WindowsKill, quietForNoProcessAndForItself) {
  for (int pid : {0, -1, -4242, static_cast<int>(GetCurrentProcessId())}) term::Kill(pid);
  DWORD ended = 0;
  {
    HANDLE process = startBeside(L"helper.exe", L"helper exit 0 x", &ended);
    ASSERT_TRUE(process);
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
  }
  auto t0 = std::chrono::steady_clock::now();
  term::Kill(static_cast<int>(ended));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
}

}  // namespace
