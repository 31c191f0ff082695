// The child the Windows tests start, one mode per first argument:
//   probe                      prints the probe line (is the pseudo console's output seen?)
//   exit CODE TEXT             TEXT on standard output, "to stderr" on standard error, exits CODE
//   oem TEXT                   TEXT on standard output in the OEM code page, as a console
//                              program that kept its console's code page writes it
//   startup [FILE]             how it was started: window flags, console window, what its
//                              standard streams are; to FILE when given
//   env NAME                   the value of the environment variable NAME ("<unset>" if none)
//   cwd                        the folder it runs in
//   tree PIDFILE MARKER SECS   starts "sleep MARKER SECS" as its own child, writes both pids
//                              to PIDFILE, then waits for ever
//   sleep MARKER SECS          writes MARKER after SECS seconds, unless ended before, and
//                              MARKER.job as soon as it is in a job
//   leave MARKER SECS          starts "sleep MARKER SECS" without a console and exits at once
//   escape PIDFILE MARKER SECS as tree, but the child leaves the job (CREATE_BREAKAWAY_FROM_JOB)
//   escape-end MARKER SECS     starts "sleep MARKER SECS" out of the job, and exits once that
//                              is in a job again (the launcher's catch), 5 when it never is
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

static void put(HANDLE h, const std::string& s) {
  DWORD done = 0;
  WriteFile(h, s.data(), static_cast<DWORD>(s.size()), &done, nullptr);
}

static bool writeFile(const std::wstring& path, const std::string& text) {
  // Written aside and renamed, so a reader never sees half of it.
  std::wstring part = path + L".part";
  HANDLE f = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  put(f, text);
  CloseHandle(f);
  return MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

static std::string utf8(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}

// Starts this program again as "sleep MARKER SECS"; its pid, or 0 when it did not start.
static DWORD startSleeper(const wchar_t* marker, const wchar_t* secs, DWORD flags) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" sleep \"" + marker + L"\" " + secs;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &si, &pi)) return 0;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return pi.dwProcessId;
}

int wmain(int argc, wchar_t** argv) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"probe") {
    put(out, "corvane probe line\r\n");
    return 0;
  }
  if (mode == L"exit" && argc > 3) {
    put(out, utf8(argv[3]) + "\r\n");
    put(GetStdHandle(STD_ERROR_HANDLE), "to stderr\r\n");
    return static_cast<int>(std::wcstoul(argv[2], nullptr, 10));
  }
  if (mode == L"oem" && argc > 2) {
    int n = WideCharToMultiByte(CP_OEMCP, 0, argv[2], -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_OEMCP, 0, argv[2], -1, s.data(), n, nullptr, nullptr);
    put(out, s + "\r\n");
    return 0;
  }
  if (mode == L"startup") {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    GetStartupInfoW(&si);
    // The kind of each standard stream: "console", "pipe", "char" (NUL) or "none".
    auto kind = [](DWORD which) -> const char* {
      HANDLE h = GetStdHandle(which);
      DWORD mode = 0;
      if (!h || h == INVALID_HANDLE_VALUE) return "none";
      if (GetConsoleMode(h, &mode)) return "console";
      switch (GetFileType(h)) {
        case FILE_TYPE_PIPE:
          return "pipe";
        case FILE_TYPE_CHAR:
          return "char";
        case FILE_TYPE_DISK:
          return "disk";
        default:
          return "none";
      }
    };
    char line[200];
    std::snprintf(line, sizeof line, "showwindow=%d show=%u consolewindow=%d in=%s out=%s err=%s\r\n",
                  (si.dwFlags & STARTF_USESHOWWINDOW) != 0, si.wShowWindow, GetConsoleWindow() != nullptr,
                  kind(STD_INPUT_HANDLE), kind(STD_OUTPUT_HANDLE), kind(STD_ERROR_HANDLE));
    if (argc > 2) return writeFile(argv[2], line) ? 0 : 4;
    put(out, line);
    return 0;
  }
  if (mode == L"env" && argc > 2) {
    const wchar_t* v = _wgetenv(argv[2]);
    std::string line = (v ? utf8(v) : std::string("<unset>")) + "\r\n";
    if (argc > 3) return writeFile(argv[3], line) ? 0 : 4;  // where the console passes nothing on
    put(out, line);
    return 0;
  }
  if (mode == L"cwd") {
    wchar_t dir[MAX_PATH];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, dir);
    put(out, utf8(std::wstring(dir, n).c_str()) + "\r\n");
    return 0;
  }
  if ((mode == L"tree" || mode == L"escape") && argc > 4) {
    DWORD sleeper = startSleeper(argv[3], argv[4], mode == L"escape" ? CREATE_BREAKAWAY_FROM_JOB : 0);
    if (!sleeper) return 3;
    if (!writeFile(argv[2], std::to_string(GetCurrentProcessId()) + " " + std::to_string(sleeper) + "\n")) return 4;
    put(out, "tree ready\r\n");
    Sleep(INFINITE);
  }
  if (mode == L"leave" && argc > 3) {
    return startSleeper(argv[2], argv[3], DETACHED_PROCESS) ? 0 : 3;
  }
  if (mode == L"escape-end" && argc > 3) {
    if (!startSleeper(argv[2], argv[3], CREATE_BREAKAWAY_FROM_JOB | DETACHED_PROCESS)) return 3;
    std::wstring inJob = std::wstring(argv[2]) + L".job";
    for (int i = 0; i < 500; i++, Sleep(20))
      if (GetFileAttributesW(inJob.c_str()) != INVALID_FILE_ATTRIBUTES) return 0;
    return 5;
  }
  if (mode == L"sleep" && argc > 3) {
    // Meanwhile MARKER.job tells, once it is so, that it runs in a job.
    std::wstring inJob = std::wstring(argv[2]) + L".job";
    ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(std::wcstoul(argv[3], nullptr, 10)) * 1000;
    for (bool told = false; GetTickCount64() < until; Sleep(20)) {
      BOOL in = FALSE;
      if (!told && IsProcessInJob(GetCurrentProcess(), nullptr, &in) && in) told = writeFile(inJob, "in a job\n");
    }
    return writeFile(argv[2], "still running\n") ? 0 : 4;
  }
  put(GetStdHandle(STD_ERROR_HANDLE), "helper: unknown mode\r\n");
  return 2;
}
