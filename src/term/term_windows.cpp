// The Windows form: the program attached to a pseudo console (ConPTY) of 250 x 50 through two
// anonymous pipes, a waiter thread that owns the process handle and the console, the jobs of
// each started program so that Kill ends the whole tree, what left its job included (taskkill
// only for a process outside one), and window-less helper commands. Compiled only on Windows.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/handle.h"
#include "base/thread.h"
#include "base/wide.h"
#include "term/jobs_windows.h"
#include "term/end_windows.h"
#include "term/term.h"

namespace term {
namespace {

// ---- text and errors ----

Error lastError() { return winError(GetLastError()); }

// CreateProcessW's error, naming the folder when the folder is what is missing (its own
// text, "The directory name is invalid.", does not say which).
Error startError(const std::string& dir) {
  Error e = lastError();
  if (dir.empty()) return e;
  DWORD a = GetFileAttributesW(widen(dir).c_str());
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return e;
  return wrap("chdir " + dir + ": ", e);
}

// ---- finding the program: PATH and PATHEXT ----

std::wstring envVar(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring v(n, L'\0');
  n = GetEnvironmentVariableW(name, v.data(), n);
  v.resize(n);
  return v;
}

std::vector<std::wstring> split(const std::wstring& s) {
  std::vector<std::wstring> parts;
  std::wstring cur;
  bool quoted = false;
  for (wchar_t c : s) {
    if (c == L'"')
      quoted = !quoted;
    else if (c == L';' && !quoted)
      parts.push_back(std::exchange(cur, {}));
    else
      cur += c;
  }
  parts.push_back(cur);
  return parts;
}

std::vector<std::wstring> pathExts() {
  std::vector<std::wstring> exts;
  for (std::wstring e : split(envVar(L"PATHEXT"))) {
    if (e.empty()) continue;
    if (e[0] != L'.') e = L"." + e;
    std::transform(e.begin(), e.end(), e.begin(), ::towlower);
    exts.push_back(e);
  }
  if (exts.empty()) exts = {L".com", L".exe", L".bat", L".cmd"};
  return exts;
}

bool isFile(const std::wstring& p) {
  DWORD a = GetFileAttributesW(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool hasExt(const std::wstring& p) {
  size_t dot = p.find_last_of(L'.');
  return dot != std::wstring::npos && p.find_first_of(L"\\/:", dot) == std::wstring::npos;
}

// The file itself when it has an extension, else the first of PATHEXT's that exists.
std::optional<std::wstring> findExecutable(const std::wstring& file, const std::vector<std::wstring>& exts) {
  if (hasExt(file) && isFile(file)) return file;
  for (const std::wstring& e : exts)
    if (isFile(file + e)) return file + e;
  return std::nullopt;
}

std::wstring fullPath(const std::wstring& p) {
  DWORD n = GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
  if (n == 0) return p;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(p.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return full;
}

bool isRelative(const std::wstring& p) {
  if (p.size() >= 2 && p[1] == L':') return false;  // a drive
  return p.empty() || (p[0] != L'\\' && p[0] != L'/');
}

// A name with a folder part is taken as given (a relative one from `dir`, where the program
// will run); a bare name is looked for in the folders of PATH. PATHEXT's extensions are tried
// in both cases.
Result<std::wstring> lookPath(const std::string& name, const std::string& dir) {
  std::string quoted = "exec: \"" + name + "\": ";
  std::wstring w = widen(name);
  auto exts = pathExts();
  if (w.find_first_of(L"\\/:") != std::wstring::npos) {
    std::wstring p = isRelative(w) && !dir.empty() ? widen(dir) + L"\\" + w : w;
    if (auto found = findExecutable(p, exts)) return fullPath(*found);
    return fail(quoted + "file does not exist");
  }
  if (!w.empty())
    for (const std::wstring& folder : split(envVar(L"PATH"))) {
      if (folder.empty()) continue;
      if (auto found = findExecutable(folder + L"\\" + w, exts)) return fullPath(*found);
    }
  return fail(quoted + "executable file not found in %PATH%");
}

// ---- the command line ----

// The system's cmd.exe, not one that PATH or the environment names.
std::wstring systemCmd() {
  wchar_t dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return L"cmd.exe";
  return std::wstring(dir, n) + L"\\cmd.exe";
}

struct launchLine {
  std::wstring app;  // the program CreateProcessW starts; empty: the line's first word
  std::vector<wchar_t> line;
};

// The program found at `path` with `args`. A .cmd or .bat file is run by cmd.exe, which
// reads the line by rules of its own: it gets a line quoted for it, or none when an argument
// cannot be given it safely.
Result<launchLine> launchLineFor(const std::wstring& path, const std::vector<std::string>& args) {
  launchLine l;
  std::string line;
  std::string program = narrow(path);
  switch (cmdKindOf(program)) {
    case cmdKind::none:
      line = composeCommandLine(program, args);
      break;
    case cmdKind::script:
      l.app = systemCmd();
      [[fallthrough]];
    case cmdKind::shell: {
      if (l.app.empty()) l.app = path;
      auto c = composeCmdLine(narrow(l.app), program, args);
      if (!c) return fail(c.error());
      line = std::move(*c);
    }
  }
  std::wstring w = widen(line);
  l.line.assign(w.begin(), w.end());
  l.line.push_back(L'\0');
  return l;
}

// ---- the pseudo-console functions, looked up at run time (Windows 10 1809 and later) ----

using hpcon = void*;
using createPseudoConsoleFn = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, hpcon*);
using closePseudoConsoleFn = void(WINAPI*)(hpcon);

struct ConsoleApi {
  createPseudoConsoleFn create = nullptr;
  closePseudoConsoleFn close = nullptr;
};

const ConsoleApi& consoleApi() {
  static const ConsoleApi api = [] {
    ConsoleApi a;
    if (HMODULE k = GetModuleHandleW(L"kernel32.dll")) {
      a.create =
          reinterpret_cast<createPseudoConsoleFn>(reinterpret_cast<void*>(GetProcAddress(k, "CreatePseudoConsole")));
      a.close =
          reinterpret_cast<closePseudoConsoleFn>(reinterpret_cast<void*>(GetProcAddress(k, "ClosePseudoConsole")));
    }
    if (!a.create || !a.close) a = {};
    return a;
  }();
  return api;
}

// A pseudo console with one owner, closed when the owner goes.
class PseudoConsole {
 public:
  PseudoConsole() = default;
  PseudoConsole(PseudoConsole&& o) noexcept : h_(std::exchange(o.h_, nullptr)), close_(o.close_) {}
  PseudoConsole& operator=(PseudoConsole&& o) noexcept {
    if (this != &o) reset(), h_ = std::exchange(o.h_, nullptr), close_ = o.close_;
    return *this;
  }
  ~PseudoConsole() { reset(); }
  // Makes one through `api` of the given size over the two pipe ends it reads and writes.
  HRESULT create(const ConsoleApi& api, COORD size, HANDLE in, HANDLE out) {
    reset();
    if (!api.create) return E_NOTIMPL;
    close_ = api.close;
    return api.create(size, in, out, 0, &h_);
  }
  hpcon get() const { return h_; }
  void reset() {
    if (h_) close_(h_);
    h_ = nullptr;
  }

 private:
  hpcon h_ = nullptr;
  closePseudoConsoleFn close_ = nullptr;
};

constexpr DWORD_PTR kAttributePseudoConsole = 0x00020016;  // PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE

// A process-thread attribute list, freed on every way out of the scope that made it.
class AttributeList {
 public:
  Status init(DWORD count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    buf_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buf_.data());
    if (!InitializeProcThreadAttributeList(list, count, 0, &size)) return fail(lastError());
    ready_ = true;
    return {};
  }
  Status set(DWORD_PTR attribute, void* value, SIZE_T size) {
    if (!UpdateProcThreadAttribute(get(), 0, attribute, value, size, nullptr, nullptr)) return fail(lastError());
    return {};
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buf_.data()); }
  ~AttributeList() {
    if (ready_) DeleteProcThreadAttributeList(get());
  }

 private:
  std::vector<char> buf_;
  bool ready_ = false;
};

// ---- the jobs of started programs, for Kill ----

std::mutex jobsMu;
std::map<DWORD, std::shared_ptr<setupJobs>> jobs;  // pid -> the jobs it was started in

}  // namespace

long long endStatus(HANDLE process) {
  DWORD code = 0;
  if (WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &code)) return kNoStatus;
  return static_cast<long long>(static_cast<uint32_t>(code));
}

namespace {

// Closed in this order when the waiter is done: the process handle, then the console.
struct Waiter {
  PseudoConsole console;
  unique_handle process;
  long long status = 0;  // written before done is raised
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
};

}  // namespace

Result<std::string> LookPath(const std::string& name) {
  auto p = lookPath(name, "");
  if (!p) return fail(p.error());
  return narrow(*p);
}

struct Proc::Impl {
  unique_handle conin;   // the console's input: never written to
  unique_handle conout;  // the console's output
  std::shared_ptr<setupJobs> jobs;
  DWORD pid = 0;
  std::shared_ptr<Waiter> w;
  std::thread waiter;
  bool waited = false;
  long long status = 0;
};

Proc::Proc(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { Pid = static_cast<int>(impl_->pid); }

namespace {
std::vector<wchar_t> environmentBlock(const std::map<std::string, std::string>& extra);

// An ordinary end: what the setup left running stays, free to leave its jobs.
void releaseJob(Proc::Impl& I) {
  if (!I.jobs) return;
  {
    std::lock_guard<std::mutex> lock(jobsMu);
    jobs.erase(I.pid);
  }
  I.jobs->release();
  I.jobs.reset();
}
}  // namespace

Proc::~Proc() {
  if (!impl_ || impl_->waited) return;
  // Dropped without Wait: the waiter still closes the process handle and the console.
  if (impl_->waiter.joinable()) impl_->waiter.detach();
  impl_->conin.reset();
  impl_->conout.reset();
  releaseJob(*impl_);
}

size_t Proc::Read(char* buf, size_t n) {
  Impl& I = *impl_;
  if (I.waited || n == 0) return 0;
  DWORD want = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(I.conout.get(), buf, want, &got, nullptr)) return 0;  // broken pipe: the end
    if (got > 0) return got;
  }
}

long long Proc::Wait() {
  Impl& I = *impl_;
  if (!I.waited) {
    {
      std::unique_lock<std::mutex> lock(I.w->mu);
      I.w->cv.wait(lock, [&] { return I.w->done; });
    }
    if (I.waiter.joinable()) I.waiter.join();
    I.conin.reset();
    I.conout.reset();
    releaseJob(I);
    I.status = I.w->status;
    I.waited = true;
  }
  return I.status;
}

Result<std::unique_ptr<Proc>> Start(const std::string& dir, const std::string& name,
                                    const std::vector<std::string>& args) {
  // 1. The program and its line, before anything is opened.
  auto path = lookPath(name, dir);
  if (!path) return fail(path.error());
  auto launch = launchLineFor(*path, args);
  if (!launch) return fail(launch.error());

  // 2. The pipes: the console reads inR and writes outW; the launcher keeps inW and outR.
  // Each handle below is closed on every way out that has not handed it on.
  unique_handle inR, inW, outR, outW;
  if (!CreatePipe(inR.put(), inW.put(), nullptr, 0)) return fail(lastError());
  if (!CreatePipe(outR.put(), outW.put(), nullptr, 0)) return fail(lastError());

  // 3, 4. The console, which holds its own references to the ends it was given.
  const ConsoleApi& api = consoleApi();
  auto w = std::make_shared<Waiter>();
  HRESULT hr = w->console.create(api, COORD{kCols, kRows}, inR.get(), outW.get());
  inR.reset();
  outW.reset();

  // 5, 6.
  if (!api.create || FAILED(hr)) {
    Error cause = !api.create                              ? winError(ERROR_PROC_NOT_FOUND)
                  : HRESULT_FACILITY(hr) == FACILITY_WIN32 ? winError(HRESULT_CODE(hr))
                                                           : winError(static_cast<DWORD>(hr));
    return fail(wrap("no pseudo console (Windows 10 1809 or later is needed): ", cause));
  }

  // 7. The attribute list that attaches the console.
  AttributeList attrs;
  hpcon console = w->console.get();
  Status st = attrs.init(1);
  if (st) st = attrs.set(kAttributePseudoConsole, console, sizeof(hpcon));
  if (!st) return fail(st.error());

  // 8.
  STARTUPINFOEXW si;
  ZeroMemory(&si, sizeof si);
#if defined(_WIN64)
  static_assert(sizeof(STARTUPINFOEXW) == 112);
#endif
  si.StartupInfo.cb = 112;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.lpAttributeList = attrs.get();

  // 9, 10. Started suspended, so that it is in its job before it can start anything.
  std::wstring wdir = widen(dir);
  std::shared_ptr<setupJobs> job = setupJobs::make();
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;  // 0x00080400
  if (job) flags |= CREATE_SUSPENDED;
  PROCESS_INFORMATION pi{};
  std::vector<wchar_t> env = environmentBlock(terminalEnv());
  if (!CreateProcessW(launch->app.empty() ? nullptr : launch->app.c_str(), launch->line.data(), nullptr, nullptr, FALSE,
                      flags, env.data(), wdir.empty() ? nullptr : wdir.c_str(), &si.StartupInfo, &pi))
    return fail(startError(dir));
  w->process.reset(pi.hProcess);
  unique_handle thread(pi.hThread);
  // A program started but not handed on is ended before its handles close.
  auto endIt = [&](Error e) {
    TerminateProcess(w->process.get(), 1);
    WaitForSingleObject(w->process.get(), INFINITE);
    return fail(std::move(e));
  };
  if (job && !job->take(w->process.get())) job.reset();  // Kill falls back
  if ((flags & CREATE_SUSPENDED) && ResumeThread(thread.get()) == static_cast<DWORD>(-1)) return endIt(lastError());
  // 11.
  thread.reset();

  // 12. The waiter owns the process handle and the console from here on. The caller keeps
  // reading meanwhile: before Windows 11 24H2, ClosePseudoConsole waits for the output to be
  // drained.
  auto waiter = startThread([w] {
    w->status = endStatus(w->process.get());
    w->process.reset();
    w->console.reset();
    {
      std::lock_guard<std::mutex> lock(w->mu);
      w->done = true;
    }
    w->cv.notify_all();
  });
  if (!waiter) return endIt(wrap("starting the waiter: ", waiter.error()));
  auto impl = std::make_unique<Proc::Impl>();
  impl->conin = std::move(inW);
  impl->conout = std::move(outR);
  impl->pid = pi.dwProcessId;
  impl->w = std::move(w);
  impl->waiter = std::move(*waiter);
  if (job) {
    job->watch();
    std::lock_guard<std::mutex> lock(jobsMu);
    jobs[pi.dwProcessId] = job;
    impl->jobs = job;
  }
  // 13.
  return std::make_unique<Proc>(std::move(impl));
}

void Kill(int pid) {
  // taskkill /T on the launcher's own pid would end the launcher.
  if (pid <= 0 || static_cast<DWORD>(pid) == GetCurrentProcessId()) return;
  std::shared_ptr<setupJobs> job;
  {
    std::lock_guard<std::mutex> lock(jobsMu);
    auto it = jobs.find(static_cast<DWORD>(pid));
    if (it != jobs.end()) job = it->second;
  }
  if (job) {
    // The whole tree, however it was started and whichever job it left.
    job->end();
    return;
  }
  // Not started here in a job: taskkill, whose outcome is ignored.
  auto r = Command("taskkill", {"/T", "/F", "/PID", std::to_string(pid)}).run();
  (void)r;
}

// ---- helper commands ----

namespace {

bool sameName(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// The launcher's environment with `extra` added (names compared without case), as a block.
std::vector<wchar_t> environmentBlock(const std::map<std::string, std::string>& extra) {
  std::vector<std::wstring> entries;
  std::vector<std::pair<std::wstring, std::wstring>> add;
  for (const auto& [k, v] : extra) add.emplace_back(widen(k), widen(v));
  if (wchar_t* env = GetEnvironmentStringsW()) {
    for (const wchar_t* e = env; *e; e += wcslen(e) + 1) {
      std::wstring_view kv(e);
      size_t eq = kv.find(L'=', 1);  // "=C:=C:\x" names start with '='
      std::wstring_view key = kv.substr(0, eq);
      bool replaced = false;
      for (const auto& a : add) replaced = replaced || sameName(key, a.first);
      if (!replaced) entries.emplace_back(kv);
    }
    FreeEnvironmentStringsW(env);
  }
  for (const auto& [k, v] : add) entries.push_back(k + L"=" + v);
  std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_LESS_THAN;
  });
  std::vector<wchar_t> block;
  for (const std::wstring& e : entries) {
    block.insert(block.end(), e.begin(), e.end());
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

struct Started {
  unique_handle process;
  unique_handle out;  // the read end of standard output, when collected
};

// Starts the command with its window hidden and no console window. Its standard streams are
// NUL, but for standard output going to a pipe with `collect`; only those handles are
// inherited. (Left to the hidden console, a program that reads its input would wait for ever.)
Result<Started> startCommand(const command& c) {
  auto path = lookPath(c.name, c.dir);
  if (!path) return fail(path.error());
  auto launch = launchLineFor(*path, c.args);
  if (!launch) return fail(launch.error());
  std::wstring wdir = widen(c.dir);
  std::vector<wchar_t> env;
  if (!c.env.empty()) env = environmentBlock(c.env);

  STARTUPINFOEXW si;
  ZeroMemory(&si, sizeof si);
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  si.StartupInfo.wShowWindow = SW_HIDE;
  DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
  // Each handle below is closed on every way out; only the process and the output's read end
  // are handed on.
  unique_handle outR, outW;
  AttributeList attrs;
  HANDLE inherited[2] = {};
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  unique_handle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                OPEN_EXISTING, 0, nullptr));
  if (!nul) return fail(lastError());
  inherited[0] = nul.get();
  DWORD count = 1;
  if (c.collect) {
    if (!CreatePipe(outR.put(), outW.put(), &sa, 0)) return fail(lastError());
    SetHandleInformation(outR.get(), HANDLE_FLAG_INHERIT, 0);
    inherited[count++] = outW.get();
  }
  Status st = attrs.init(1);
  if (st) st = attrs.set(PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, count * sizeof(HANDLE));
  if (!st) return fail(st.error());
  si.lpAttributeList = attrs.get();
  si.StartupInfo.hStdInput = nul.get();
  si.StartupInfo.hStdOutput = c.collect ? outW.get() : nul.get();
  si.StartupInfo.hStdError = nul.get();
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(launch->app.empty() ? nullptr : launch->app.c_str(), launch->line.data(), nullptr, nullptr, TRUE,
                      flags, env.empty() ? nullptr : env.data(), wdir.empty() ? nullptr : wdir.c_str(), &si.StartupInfo,
                      &pi))
    return fail(startError(c.dir));
  CloseHandle(pi.hThread);
  return Started{unique_handle(pi.hProcess), std::move(outR)};
}

}  // namespace

Result<command::result> command::run() const {
  auto s = startCommand(*this);
  if (!s) return fail(s.error());
  result r;
  if (s->out) {
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(s->out.get(), buf, sizeof buf, &got, nullptr) && got > 0) r.output.append(buf, got);
    s->out.reset();
  }
  r.status = endStatus(s->process.get());
  DWORD err = GetLastError();
  s->process.reset();
  if (r.status == kNoStatus) return fail(winError(err, "waiting for " + name + ": "));
  return r;
}

Status command::spawn() const {
  command c = *this;
  c.collect = false;  // nothing would read it
  auto s = startCommand(c);
  if (!s) return fail(s.error());
  // A Windows process leaves nothing to reap: its handle, closed with `s`, is all.
  return {};
}

}  // namespace term
