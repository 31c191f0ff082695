// The crash guard and the message box on Windows: an unhandled SEH exception or a C++
// exception that escapes start-up is logged with a stack listing (module and offset of each
// frame, and the nearest exported name where one is known) and reaches fatal.
#include <windows.h>
#include <dbghelp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "base/text.h"
#include "base/wide.h"
#include "diag/log.h"

void alert(const std::string& text) {
  MessageBoxW(nullptr, widen(text).c_str(), L"corvane installer", 0x10);
}

static std::string frameText(void* addr) {
  HMODULE mod = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<LPCSTR>(addr), &mod);
  char name[MAX_PATH] = "?";
  if (mod) GetModuleFileNameA(mod, name, MAX_PATH);
  const char* base = std::strrchr(name, '\\');
  std::string line = format("  %s+0x%llx", base ? base + 1 : name,
                            static_cast<unsigned long long>(static_cast<char*>(addr) - reinterpret_cast<char*>(mod)));
  alignas(SYMBOL_INFO) char buf[sizeof(SYMBOL_INFO) + 256];
  auto* sym = reinterpret_cast<SYMBOL_INFO*>(buf);
  sym->SizeOfStruct = sizeof(SYMBOL_INFO);
  sym->MaxNameLen = 255;
  DWORD64 disp = 0;
  if (SymFromAddr(GetCurrentProcess(), reinterpret_cast<DWORD64>(addr), &disp, sym))
    line += format(" %s+0x%llx", sym->Name, static_cast<unsigned long long>(disp));
  return line;
}

// The listing of `thread` from `ctx`, or without a context the calling thread's own.
static std::string stackText(CONTEXT* ctx, HANDLE thread) {
  static bool symbols = SymInitialize(GetCurrentProcess(), nullptr, TRUE);
  (void)symbols;
  std::string out;
  if (ctx) {
    STACKFRAME64 f{};
    CONTEXT c = *ctx;
    f.AddrPC.Offset = c.Rip, f.AddrPC.Mode = AddrModeFlat;
    f.AddrFrame.Offset = c.Rbp, f.AddrFrame.Mode = AddrModeFlat;
    f.AddrStack.Offset = c.Rsp, f.AddrStack.Mode = AddrModeFlat;
    for (int i = 0; i < 64 && StackWalk64(IMAGE_FILE_MACHINE_AMD64, GetCurrentProcess(), thread, &f, &c,
                                          nullptr, SymFunctionTableAccess64, SymGetModuleBase64, nullptr);
         i++) {
      if (!f.AddrPC.Offset) break;
      out += frameText(reinterpret_cast<void*>(f.AddrPC.Offset)) + "\n";
    }
  } else {
    void* frames[64];
    USHORT n = CaptureStackBackTrace(1, 64, frames, nullptr);
    // A null frame ends the stack (Wine's walk goes on past it into whatever lies there).
    for (USHORT i = 0; i < n && frames[i]; i++) out += frameText(frames[i]) + "\n";
  }
  if (!out.empty()) out.pop_back();
  return out;
}

struct crashReport {
  EXCEPTION_POINTERS* ep;
  HANDLE thread;  // the crashed one, waiting for the report
};

[[noreturn]] static DWORD WINAPI reportCrash(void* arg) {
  auto* r = static_cast<crashReport*>(arg);
  std::string what = format("exception 0x%08lx at %p", r->ep->ExceptionRecord->ExceptionCode,
                            r->ep->ExceptionRecord->ExceptionAddress);
  note("panic: %s\n%s", what.c_str(), stackText(r->ep->ContextRecord, r->thread).c_str());
  fatal(Error(what));
}

// The report runs on a thread of its own: after a stack overflow the crashed thread has no
// stack left for the listing, the log or the message box.
static LONG WINAPI onCrash(EXCEPTION_POINTERS* ep) {
  crashReport r{ep, GetCurrentThread()};
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &r.thread, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  if (HANDLE t = CreateThread(nullptr, 1 << 20, reportCrash, &r, 0, nullptr)) WaitForSingleObject(t, INFINITE);
  reportCrash(&r);  // no thread to be had: here, as far as the stack goes
}

static void onTerminate() {
  std::string what = "unknown fault";
  if (auto p = std::current_exception()) {
    try {
      std::rethrow_exception(p);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
  }
  note("panic: %s\n%s", what.c_str(), stackText(nullptr, GetCurrentThread()).c_str());
  fatal(Error(what));
}

void installGuard() {
  // Room on this thread's stack, after an overflow, for the filter to start the report.
  ULONG reserve = 64 * 1024;
  SetThreadStackGuarantee(&reserve);
  std::set_terminate(onTerminate);
  SetUnhandledExceptionFilter(onCrash);
}
