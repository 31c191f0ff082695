// The crash guard: a program that installs it and then crashes (even with the heap's lock
// held) logs the crash with a stack listing, shows the message box with the log's path and
// exits 1. The box, which its watcher process shows, is read and closed from here; the log
// goes to a temporary APPDATA.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "windows/win.h"
#include "diag/frames.h"

#include <tlhelp32.h>

namespace {

using namespace std::chrono_literals;

struct crashed {
  DWORD code = 0;
  std::string box;  // the message box's text, empty when none came
  std::string log;
};

struct boxSearch {
  DWORD pid;
  HWND found = nullptr;
};

// The parent of process `pid`, 0 when it is not found.
DWORD parentOf(DWORD pid) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  DWORD parent = 0;
  for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e))
    if (e.th32ProcessID == pid) parent = e.th32ParentProcessID;
  CloseHandle(snap);
  return parent;
}

// A visible dialog of the crasher or of a process it started.
BOOL CALLBACK findBox(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<boxSearch*>(lp);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  wchar_t cls[64] = L"";
  GetClassNameW(w, cls, 64);
  if (std::wstring(cls) == L"#32770" && IsWindowVisible(w) && (owner == s->pid || parentOf(owner) == s->pid)) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

// Runs the crasher with APPDATA in a temporary folder, answers its message box, and reads
// the running log it left.
crashed crash(const char* how) {
  wintest::tempFolder appData;
  crashed c;
  std::wstring old(32767, L'\0');
  old.resize(GetEnvironmentVariableW(L"APPDATA", old.data(), 32767));
  SetEnvironmentVariableW(L"APPDATA", appData.dir.c_str());
  std::wstring line = L"crasher " + widen(how);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessW(wintest::beside(L"crasher.exe").c_str(), line.data(), nullptr, nullptr, FALSE,
                           CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableW(L"APPDATA", old.empty() ? nullptr : old.c_str());
  if (!ok) {
    ADD_FAILURE() << "crasher did not start: " << systemText(GetLastError());
    return c;
  }
  boxSearch s{pi.dwProcessId};
  auto until = std::chrono::steady_clock::now() + 30s;
  while (WaitForSingleObject(pi.hProcess, 50) == WAIT_TIMEOUT && std::chrono::steady_clock::now() < until) {
    EnumWindows(findBox, reinterpret_cast<LPARAM>(&s));
    if (!s.found) continue;
    HWND box = s.found;
    s.found = nullptr;
    wchar_t text[4096] = L"";
    GetDlgItemTextW(box, 0xFFFF, text, 4096);  // the box's static text
    if (!text[0]) continue;                    // shown before its text is in: read it again
    c.box = narrow(text);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
  if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
    ADD_FAILURE() << "the crasher did not end";
    TerminateProcess(pi.hProcess, 99);
    WaitForSingleObject(pi.hProcess, INFINITE);
  }
  GetExitCodeProcess(pi.hProcess, &c.code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  std::ifstream f(appData.dir / L"corvane-launcher" / L"launcher.log", std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  c.log = ss.str();
  if (!c.box.empty()) {
    std::string path = narrow((appData.dir / L"corvane-launcher" / L"launcher.log").wstring());
    EXPECT_NE(c.box.find("\n\nDetails: " + path), std::string::npos) << c.box;
  }
  return c;
}

// The size of crasher.exe's image once loaded, from its PE header: no frame of it lies past.
unsigned long long crasherImageSize() {
  std::ifstream f(std::filesystem::path(wintest::beside(L"crasher.exe")), std::ios::binary);
  std::string pe((std::istreambuf_iterator<char>(f)), {});
  if (pe.size() < 0x40) return 0;
  uint32_t nt = 0, size = 0;
  std::memcpy(&nt, pe.data() + 0x3c, 4);
  if (pe.size() < nt + 24 + 60) return 0;
  std::memcpy(&size, pe.data() + nt + 24 + 56, 4);  // OptionalHeader.SizeOfImage (PE32+)
  return size;
}

// A frame in crasher.exe: its offset; none for a frame of another module.
std::optional<unsigned long long> crasherOffset(const std::string& frame) {
  const std::string prefix = "  crasher.exe+0x";
  if (frame.rfind(prefix, 0) != 0) return std::nullopt;
  return std::stoull(frame.substr(prefix.size()), nullptr, 16);
}

// The function a frame names: what follows its module+offset, up to the last "+0x"; empty
// when it names none.
std::string named(const std::string& frame) {
  size_t name = frame.find(' ', frame.find_first_not_of(' '));
  size_t off = frame.rfind("+0x");
  if (name == std::string::npos || off == std::string::npos || off <= name + 1) return "";
  return frame.substr(name + 1, off - name - 1);
}

TEST(WindowsGuard, aCrashAtStartUpIsLoggedWithItsStackAndStops) {
  struct row {
    const char* how;
    std::string what;  // how the panic line and the box name it
    std::string own;   // a function of the crasher's that a frame in crasher.exe names
  };
  const row rows[] = {
      {"null", "exception 0xc0000005 at ", "writeThroughNull(int volatile*)"},
      {"raise", "exception 0xe0c0ffee at ", "raiseOwnCode()"},
      {"throw", "thrown at start-up", "throwAtStartUp()"},
      {"heap", "exception 0xc0000005 at ", "crashInsideTheHeap()"},
      {"jump", "exception 0xc0000005 at ", "jumpToNowhere()"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.how);
    crashed c = crash(r.how);
    EXPECT_EQ(c.code, 1u);
    EXPECT_EQ(c.box.rfind("The installer stopped: " + r.what, 0), 0u) << c.box;
    EXPECT_NE(c.log.find("panic: " + r.what), std::string::npos) << c.log;
    EXPECT_NE(c.log.find("stopped: " + r.what), std::string::npos) << c.log;
    auto fs = frames(c.log);
    ASSERT_FALSE(fs.empty()) << c.log;
    bool inCrasher = false, ownNamed = false;
    for (const std::string& f : fs) {
      if (auto off = crasherOffset(f)) {
        inCrasher = true;
        EXPECT_LT(*off, crasherImageSize()) << "a frame outside the program: " << f;
        ownNamed = ownNamed || named(f) == r.own;
      }
    }
    EXPECT_TRUE(inCrasher) << c.log;
    EXPECT_TRUE(ownNamed) << "no frame in crasher.exe names " << r.own << ":\n" << c.log;
  }
}

TEST(WindowsGuard, aStackOverflowIsLoggedToo) {
  crashed c = crash("overflow");
  EXPECT_EQ(c.code, 1u);
  EXPECT_NE(c.log.find("panic: exception 0xc00000fd at "), std::string::npos) << c.log;
  auto fs = frames(c.log);
  ASSERT_FALSE(fs.empty()) << c.log;
  EXPECT_TRUE(crasherOffset(fs[0])) << "the overflow is in the program: " << fs[0];
}

}  // namespace
