// The crash guard and the message box on Linux and other systems: a crash signal or an
// exception that escapes start-up is logged with this thread's stack and reaches fatal.
// The message box is SDL's when a display exists, else standard error.
#include <SDL.h>
#include <cxxabi.h>
#include <execinfo.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "base/text.h"
#include "diag/log.h"

void alert(const std::string& text) {
  // A message box needs a display; without one the text goes to standard error.
  const char* disp = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  if ((disp && *disp) || (wl && *wl)) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "corvane installer", text.c_str(), nullptr) == 0) return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
}

// A readable listing of this thread's stack, names demangled where the binary has them.
static std::string stackText(int skip) {
  void* frames[64];
  int n = backtrace(frames, 64);
  char** syms = backtrace_symbols(frames, n);
  std::string out;
  for (int i = skip; i < n; i++) {
    std::string line = syms ? syms[i] : format("%p", frames[i]);
    // "binary(mangled+0x12) [0x...]": demangle the part between "(" and "+".
    auto open = line.find('('), plus = line.find('+', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
      std::string mangled = line.substr(open + 1, plus - open - 1);
      int status = 0;
      char* d = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
      if (status == 0 && d) line = line.substr(0, open + 1) + d + line.substr(plus);
      std::free(d);
    }
    out += "  " + line + "\n";
  }
  std::free(syms);
  if (!out.empty()) out.pop_back();
  return out;
}

static void onCrash(int sig) {
  // Best effort from a signal handler: the process is lost anyway, and the player and the
  // log should learn where.
  std::string what = format("signal %d (%s)", sig, strsignal(sig));
  note("panic: %s\n%s", what.c_str(), stackText(2).c_str());
  fatal(Error(what));
}

static std::string exceptionText(std::exception_ptr p) {
  try {
    std::rethrow_exception(p);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    auto* t = abi::__cxa_current_exception_type();
    return t ? format("exception of type %s", t->name()) : "unknown exception";
  }
}

static void onTerminate() {
  std::string what = "unknown fault";
  if (auto p = std::current_exception()) what = exceptionText(p);
  note("panic: %s\n%s", what.c_str(), stackText(1).c_str());
  fatal(Error(what));
}

void installGuard() {
  std::set_terminate(onTerminate);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction sa {};
    sa.sa_handler = onCrash;
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(sig, &sa, nullptr);
  }
}
