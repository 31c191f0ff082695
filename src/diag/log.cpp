// launcher.log: one appending write per entry, no handle kept, so concurrent runs and
// threads interleave whole lines. fatal and the guard run on the start-up thread only.
#include "diag/log.h"

#include <SDL.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

#include "base/fs.h"
#include "base/text.h"

std::string logPath() {
  std::string dir = configDir();
  if (dir.empty()) dir = tempDir();
  dir = joinPath(dir, "corvane-launcher");
  (void)makeDirs(dir, 0755);
  return joinPath(dir, "launcher.log");
}

std::string rfc3339Now() {
  std::time_t t = std::time(nullptr);
  std::tm lt{};
  localtime_r(&t, &lt);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &lt);
  long off = lt.tm_gmtoff;
  std::string s = buf;
  if (off == 0) return s + "Z";
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  return s + format("%c%02ld:%02ld", sign, off / 3600, off / 60 % 60);
}

static void noteText(const std::string& text) {
  int fd = ::open(logPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string entry = rfc3339Now() + " " + text + "\n";
  ssize_t n = ::write(fd, entry.data(), entry.size());
  (void)n;
  ::close(fd);
}

void note(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, ap2);
  va_end(ap2);
  noteText(text);
}

void alert(const std::string& text) {
  // A message box needs a display; without one the text goes to standard error.
  const char* disp = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  if ((disp && *disp) || (wl && *wl)) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "corvane installer", text.c_str(), nullptr) == 0) return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
}

void fatal(const Error& err) {
  note("stopped: %s", err.text.c_str());
  std::fprintf(stderr, "%s\n", err.text.c_str());
  alert("The installer stopped: " + err.text + "\n\nDetails: " + logPath());
  std::fflush(nullptr);
  std::_Exit(1);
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
