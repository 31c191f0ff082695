// What the Windows tests share: the helper programs built beside the test, a temporary
// folder, starting a program with a command line of the test's own and collecting what it
// prints, and asking whether a process is still there.
#pragma once
#include <windows.h>
#include <winternl.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/wide.h"

namespace wintest {

// A program built in the same folder as the running test.
inline std::wstring beside(const wchar_t* file) {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring p(self, n);
  return p.substr(0, p.find_last_of(L"\\/") + 1) + file;
}
inline std::string helperPath() { return narrow(beside(L"helper.exe")); }

// A fresh folder under the system's temporary folder, removed with everything in it.
struct tempFolder {
  std::filesystem::path dir;
  explicit tempFolder(const std::wstring& prefix = L"corvane-win-") {
    auto base = std::filesystem::temp_directory_path();
    for (unsigned i = GetTickCount() ^ GetCurrentProcessId();; i = i * 2654435761u + 1) {
      dir = base / (prefix + std::to_wstring(i % 1000000));
      if (std::filesystem::create_directory(dir)) break;
    }
  }
  ~tempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string path(const std::wstring& rel = L"") const { return narrow((rel.empty() ? dir : dir / rel).wstring()); }
};

struct ran {
  DWORD code = 0;
  std::string out;  // standard output and standard error together
};

// Runs `app` with exactly `line` as its command line (CreateProcessW, no search, no shell)
// and waits for it. Empty when it could not be started.
inline std::optional<ran> runLine(const std::wstring& app, const std::wstring& line) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &sa, 0)) return std::nullopt;
  SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = w;
  si.hStdError = w;
  PROCESS_INFORMATION pi{};
  std::vector<wchar_t> cmd(line.begin(), line.end());
  cmd.push_back(L'\0');
  BOOL ok =
      CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  CloseHandle(w);
  if (!ok) {
    CloseHandle(r);
    return std::nullopt;
  }
  ran res;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(r, buf, sizeof buf, &got, nullptr) && got > 0) res.out.append(buf, got);
  CloseHandle(r);
  WaitForSingleObject(pi.hProcess, INFINITE);
  GetExitCodeProcess(pi.hProcess, &res.code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return res;
}

// True once `pid` names no running process (gone, or ended and only a handle keeps it).
inline bool gone(DWORD pid) {
  HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!h) return GetLastError() == ERROR_INVALID_PARAMETER;
  bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
  CloseHandle(h);
  return ended;
}

// Polls `done` every 20 ms until it holds or `limit` has passed; its last answer.
template <class F>
bool within(std::chrono::milliseconds limit, F done) {
  auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// How many handles of one kind this process holds now, the kind as the system names its
// object types (L"Process", L"Key"), for a test that compares the count before and after.
// Found by asking about every small handle value, since Wine's GetProcessHandleCount answers
// 0; a test process holds few handles, and they get the lowest values free. One kind, since
// the runtime keeps events of its own for threads it may start again.
inline int openHandles(std::wstring_view kind) {
  using query = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  static const auto typeOf = reinterpret_cast<query>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject"));
  const int typeInformation = 2;  // ObjectTypeInformation: a UNICODE_STRING first
  int n = 0;
  for (uintptr_t v = 4; v < (1u << 16); v += 4) {
    HANDLE h = reinterpret_cast<HANDLE>(v);
    DWORD flags;
    alignas(8) unsigned char info[1024];
    if (!GetHandleInformation(h, &flags) || typeOf(h, typeInformation, info, sizeof info, nullptr) < 0) continue;
    auto* name = reinterpret_cast<const UNICODE_STRING*>(info);
    if (std::wstring_view(name->Buffer, name->Length / sizeof(wchar_t)) == kind) n++;
  }
  return n;
}

inline bool exists(const std::string& p) { return GetFileAttributesW(widen(p).c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace wintest
