// The crash guard and the message box on Windows. A fault may come with the heap's or the
// loader's lock held, so the crashed thread only leaves its context for a watcher, this
// program started again at install, which walks the stack from outside, logs and shows the box.
#include <windows.h>
#include <dbghelp.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/handle.h"
#include "base/text.h"
#include "base/thread.h"
#include "base/wide.h"
#include "diag/log.h"
#include "diag/symbols_windows.h"

void alert(const std::string& text) { MessageBoxW(nullptr, widen(text).c_str(), L"corvane installer", 0x10); }

namespace {

constexpr const char* reportFlag = "-crash-report";

// One frame: module+offset, and the nearest name the symbols know, of `process`: dbghelp's,
// else the module's own symbol table (which Wine's dbghelp does not read).
std::string frameText(HANDLE process, DWORD64 addr) {
  DWORD64 base = SymGetModuleBase64(process, addr);
  wchar_t path[MAX_PATH] = L"?";
  if (base && !K32GetModuleFileNameExW(process, reinterpret_cast<HMODULE>(base), path, MAX_PATH)) path[0] = L'\0';
  std::wstring_view file(path);
  file.remove_prefix(std::min(file.size(), file.find_last_of(L'\\') + 1));
  std::string line =
      format("  %s+0x%llx", narrow(std::wstring(file)).c_str(), static_cast<unsigned long long>(addr - base));
  alignas(SYMBOL_INFO) char buf[sizeof(SYMBOL_INFO) + 256];
  auto* sym = reinterpret_cast<SYMBOL_INFO*>(buf);
  sym->SizeOfStruct = sizeof(SYMBOL_INFO);
  sym->MaxNameLen = 255;
  DWORD64 disp = 0;
  std::string name;
  uint64_t off = 0;
  if (SymFromAddr(process, addr, &disp, sym))
    line += format(" %s+0x%llx", sym->Name, static_cast<unsigned long long>(disp));
  else if (base && path[0] && ownSymbol(std::filesystem::path(path), addr - base, name, off))
    line += format(" %s+0x%llx", name.c_str(), static_cast<unsigned long long>(off));
  return line;
}

// The listing of `thread` in `process` (this one or another) from its context.
std::string stackText(HANDLE process, HANDLE thread, CONTEXT c) {
  SymInitialize(process, nullptr, TRUE);
  std::string out;
  // A jump to an address outside every module (a bad function pointer) leaves nothing to
  // unwind there: that address, then the walk from the return address its call left.
  if (!SymGetModuleBase64(process, c.Rip)) {
    out += frameText(process, c.Rip) + "\n";
    DWORD64 ret = 0;
    SIZE_T got = 0;
    if (ReadProcessMemory(process, reinterpret_cast<void*>(c.Rsp), &ret, sizeof ret, &got) && got == sizeof ret &&
        SymGetModuleBase64(process, ret)) {
      c.Rip = ret;
      c.Rsp += 8;
    }
  }
  STACKFRAME64 f{};
  f.AddrPC.Offset = c.Rip, f.AddrPC.Mode = AddrModeFlat;
  f.AddrFrame.Offset = c.Rbp, f.AddrFrame.Mode = AddrModeFlat;
  f.AddrStack.Offset = c.Rsp, f.AddrStack.Mode = AddrModeFlat;
  for (int i = 0; i < 64 && StackWalk64(IMAGE_FILE_MACHINE_AMD64, process, thread, &f, &c, nullptr,
                                        SymFunctionTableAccess64, SymGetModuleBase64, nullptr);
       i++) {
    if (!f.AddrPC.Offset) break;  // a null frame ends the stack (Wine's walk goes on past it)
    out += frameText(process, f.AddrPC.Offset) + "\n";
  }
  SymCleanup(process);
  if (!out.empty()) out.pop_back();
  return out;
}

// What the crashed thread leaves for the watcher, which reads it from outside.
struct crashBlock {
  DWORD thread;
  EXCEPTION_RECORD record;
  CONTEXT context;
};
alignas(16) crashBlock block;
// Kept open for the process's life and never closed: the filter may need them until its end.
HANDLE crashEvent, watcher;
LONG crashing;

std::string crashText(const EXCEPTION_RECORD& r) {
  return format("exception 0x%08lx at %p", r.ExceptionCode, r.ExceptionAddress);
}

// Nothing here allocates or takes a lock: the report is the watcher's. It needs little
// stack, which also serves after an overflow.
LONG WINAPI onCrash(EXCEPTION_POINTERS* ep) {
  if (InterlockedExchange(&crashing, 1)) Sleep(INFINITE);  // a second fault: the first reports
  block.thread = GetCurrentThreadId();
  block.record = *ep->ExceptionRecord;
  block.context = *ep->ContextRecord;
  if (watcher && SetEvent(crashEvent))
    WaitForSingleObject(watcher, INFINITE);
  else
    panic(crashText(block.record),
          stackText(GetCurrentProcess(), GetCurrentThread(), block.context));  // no watcher: here, at a risk
  TerminateProcess(GetCurrentProcess(), 1);
  return EXCEPTION_EXECUTE_HANDLER;
}

// This program again, waiting for a crash of this process or its end. The two handles it
// needs are the only inheritable ones this early in start-up.
void startWatcher(const std::string& lang) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  unique_handle event(CreateEventW(&sa, FALSE, FALSE, nullptr));
  unique_handle self;
  if (!event || !DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), self.put(),
                                 SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, TRUE, 0))
    return;
  wchar_t exe[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring line =
      L"\"" + std::wstring(exe, n) + L"\" " + widen(reportFlag) + L" \"" + widen(lang) + L"\" " +
      widen(format("%llu %llu %llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(event.get())),
                   static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(self.get())),
                   static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&block))));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (n == 0 || n >= MAX_PATH ||
      !CreateProcessW(exe, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
    return;                          // no watcher: the event goes too, and a crash is reported in place
  unique_handle thread(pi.hThread);  // unused: the filter waits on the process
  watcher = pi.hProcess;
  SetHandleInformation(event.get(), HANDLE_FLAG_INHERIT, 0);  // later children need it not
  crashEvent = event.release();
}

void onTerminate() {
  std::string what = "unknown fault";
  if (auto p = std::current_exception()) {
    try {
      std::rethrow_exception(p);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
  }
  CONTEXT c{};
  RtlCaptureContext(&c);
  panic(what, stackText(GetCurrentProcess(), GetCurrentThread(), c));
}

}  // namespace

bool isCrashReport(const std::vector<std::string>& args) { return args.size() >= 2 && args[0] == reportFlag; }

void reportCrash(const std::vector<std::string>& args) {
  // args: the flag, the language, the event, the watched process, the crash block's address.
  if (args.size() < 5) std::_Exit(2);
  auto handle = [](const std::string& s) { return reinterpret_cast<HANDLE>(std::strtoull(s.c_str(), nullptr, 10)); };
  HANDLE ev = handle(args[2]), process = handle(args[3]);
  auto at = reinterpret_cast<const void*>(std::strtoull(args[4].c_str(), nullptr, 16));
  HANDLE both[2] = {ev, process};
  if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0) std::_Exit(0);  // ended well
  static crashBlock b;
  SIZE_T got = 0;
  if (!ReadProcessMemory(process, at, &b, sizeof b, &got) || got != sizeof b) std::_Exit(1);
  unique_handle thread(OpenThread(THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, b.thread));
  panic(crashText(b.record), stackText(process, thread.get(), b.context));
}

void installGuard(const std::string& lang) {
  // Room on this thread's stack, after an overflow, for the filter to hand the crash on;
  // every later thread gets its own (base/thread.h).
  static crashRoom room;
  std::set_terminate(onTerminate);
  startWatcher(lang);
  SetUnhandledExceptionFilter(onCrash);
}
