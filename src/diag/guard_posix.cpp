// The crash guard and the message box on Linux and other systems. A crash signal may come
// from inside malloc with its lock held, so the handler only takes the stack's addresses and
// starts this program again as the reporter, which names the frames, logs and shows the box.
#include <SDL.h>
#include <cxxabi.h>
#include <errno.h>
#include <execinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "base/fs.h"
#include "base/text.h"
#include "base/thread.h"
#include "diag/frames_posix.h"
#include "diag/log.h"

extern char** environ;

void alert(const std::string& text) {
  // A message box needs a display; without one the text goes to standard error.
  const char* disp = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  if ((disp && *disp) || (wl && *wl)) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "corvane installer", text.c_str(), nullptr) == 0) return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
}

namespace {

// One line of backtrace_symbols, "binary(mangled+0x12) [0x...]", with the name demangled.
std::string demangled(std::string line) {
  auto open = line.find('('), plus = line.find('+', open == std::string::npos ? 0 : open);
  if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
    std::string mangled = line.substr(open + 1, plus - open - 1);
    int status = 0;
    char* d = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    if (status == 0 && d) line = line.substr(0, open + 1) + d + line.substr(plus);
    std::free(d);
  }
  return "  " + line;
}

// A listing of symbol lines, one frame a line, names demangled.
std::string listing(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines)
    if (!l.empty()) out += demangled(l) + "\n";
  if (!out.empty()) out.pop_back();
  return out;
}

// This thread's stack, for a fault outside a signal handler.
std::string stackText(int skip) {
  void* frames[64];
  int n = backtrace(frames, 64);
  char** syms = backtrace_symbols(frames, n);
  std::vector<std::string> lines;
  for (int i = skip; i < n; i++) lines.push_back(syms ? syms[i] : format("%p", frames[i]));
  std::free(syms);
  return listing(lines);
}

// What the signal handler uses, all made ready at install: after the fault it may not
// allocate, lock or look anything up.
char selfExe[PATH_MAX];
char reportFlag[] = "-crash-report";
char language[64];
void* crashFrames[64];

void putText(int fd, const char* s, size_t n) { (void)writeAll(fd, s, n); }

// n in decimal or hexadecimal, without the C library's formatting (not async-signal-safe).
template <size_t N>
void digits(unsigned long n, unsigned base, char (&out)[N]) {
  char tmp[N];
  size_t len = 0;
  do tmp[len++] = "0123456789abcdef"[n % base], n /= base;
  while (n && len < N - 1);
  size_t at = 0;
  while (len > 0) out[at++] = tmp[--len];
  out[at] = '\0';
}

// The raw addresses, "0x..." a line: naming them is the reporter's.
void putFrames(int fd, void* const* frames, int n) {
  for (int i = 0; i < n; i++) {
    char hex[20];
    digits(reinterpret_cast<unsigned long>(frames[i]), 16, hex);
    putText(fd, "0x", 2);
    putText(fd, hex, std::strlen(hex));
    putText(fd, "\n", 1);
  }
}

void onCrash(int sig) {
  int n = backtrace(crashFrames, 64);
  const int skip = n > 2 ? 2 : 0;  // this handler and the signal's return into it
  char num[24], pid[24];
  digits(unsigned(sig), 10, num);
  digits(unsigned(getpid()), 10, pid);
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ign, nullptr);  // a reporter that dies early must not end us silently

  bool reported = false;
  // Raw descriptors on purpose, as in a child after fork: a handler after a fault makes only
  // async-signal-safe calls, and the vfork child shares this frame.
  int fds[2];
  if (selfExe[0] && ::pipe(fds) == 0) {
    char* argv[] = {selfExe, reportFlag, language, num, pid, nullptr};
    pid_t child = vfork();  // no fork: it takes malloc's locks, which the fault may hold
    if (child == 0) {
      if (fds[0] != 0) ::dup2(fds[0], 0), ::close(fds[0]);
      ::close(fds[1]);
      ::execve(selfExe, argv, environ);
      _exit(127);
    }
    ::close(fds[0]);
    if (child > 0) putFrames(fds[1], crashFrames + skip, n - skip);
    ::close(fds[1]);
    int st = 0;
    pid_t w = -1;
    if (child > 0)
      while ((w = waitpid(child, &st, 0)) < 0 && errno == EINTR) {
      }
    // ECHILD: SIGCHLD is ignored and the reporter was reaped for us; it did run.
    reported = (w == child && WIFEXITED(st) && WEXITSTATUS(st) != 127) || (child > 0 && w < 0 && errno == ECHILD);
  }
  if (!reported) {
    // No reporter: the bare addresses, on standard error.
    putText(2, "panic: signal ", 14);
    putText(2, num, std::strlen(num));
    putText(2, "\n", 1);
    putFrames(2, crashFrames + skip, n - skip);
  }
  _exit(1);
}

std::string exceptionText(std::exception_ptr p) {
  try {
    std::rethrow_exception(p);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    auto* t = abi::__cxa_current_exception_type();
    return t ? format("exception of type %s", t->name()) : "unknown exception";
  }
}

void onTerminate() {
  std::string what = "unknown fault";
  if (auto p = std::current_exception()) what = exceptionText(p);
  panic(what, stackText(1));
}

}  // namespace

bool isCrashReport(const std::vector<std::string>& args) { return args.size() >= 2 && args[0] == reportFlag; }

void reportCrash(const std::vector<std::string>& args) {
  // args: the flag, the language, the signal, the crashed process, which waits while this
  // reads its frames' addresses from standard input and names them through its map. A bound
  // on time and size keeps a stray start of this mode from waiting or growing for ever.
  std::string raw;
  char buf[4096];
  while (raw.size() < (64u << 10)) {
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) break;
    ssize_t r = ::read(0, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    raw.append(buf, size_t(r));
  }
  std::vector<unsigned long> addrs;
  for (const std::string& l : split(raw, '\n'))
    if (l.rfind("0x", 0) == 0) addrs.push_back(std::strtoul(l.c_str() + 2, nullptr, 16));
  int sig = args.size() > 2 ? std::atoi(args[2].c_str()) : 0;
  pid_t crashed = args.size() > 3 ? pid_t(std::atol(args[3].c_str())) : getppid();
  panic(format("signal %d (%s)", sig, strsignal(sig)), listing(frameLines(crashed, addrs)));
}

void installGuard(const std::string& lang) {
  std::set_terminate(onTerminate);
  ssize_t n = ::readlink("/proc/self/exe", selfExe, sizeof selfExe - 1);
  selfExe[n > 0 ? n : 0] = '\0';
  std::snprintf(language, sizeof language, "%s", lang.c_str());
  // The first backtrace loads the unwinder (dlopen, malloc): here, not in the handler.
  void* warm[2];
  backtrace(warm, 2);

  static crashRoom room;  // this thread's; every later one gets its own (base/thread.h)
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction sa {};
    sa.sa_handler = onCrash;
    sa.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    sigaction(sig, &sa, nullptr);
  }
}
