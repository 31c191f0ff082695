// The setup's reaper (Linux): the launcher started again, in a mode entered before main, as
// a child subreaper whose one child is the setup. Whatever the setup leaves behind, orphaned
// or in a session of its own, is handed to it rather than to init, so it stays below the
// reaper, where Kill finds it; and it is reaped as it ends. A constructor, so every program
// that can Start carries the mode and none runs its own main in its place.
#if defined(__linux__)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "term/child_posix.h"

extern char** environ;

namespace term::posix {
namespace {

int subreaperProbe = 0;

bool writeAll(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n) {
    ssize_t k = ::write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k, n -= size_t(k);
  }
  return true;
}

[[noreturn]] void reaperMain(char** argv) {
  for (int fd = kReaperTty; fd <= kReaperRelease; ++fd)
    if (::fcntl(fd, F_GETFD) < 0) ::_exit(2);  // not started by Start
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  ::signal(SIGPIPE, SIG_IGN);  // a launcher that is gone must not end it before its reaping
  Child c;
  c.dir = argv[2];
  c.path = argv[3];
  c.stdio[0] = c.stdio[1] = c.stdio[2] = c.tty = kReaperTty;
  pid_t setup = ::fork();
  if (setup == 0) childMain(c, argv + 4, environ, kReaperReport);
  if (setup < 0) childFail(kReaperReport, kFork);
  // The pid first: the launcher reads it once the report pipe has closed.
  writeAll(kReaperStatus, &setup, sizeof setup);
  ::close(kReaperReport);
  ::close(kReaperTty);

  // Until the setup ends, everything below that ends is reaped; the setup's status is told.
  int st = 0;
  for (;;) {
    pid_t w = ::waitpid(-1, &st, 0);
    if (w == setup) {
      writeAll(kReaperStatus, &st, sizeof st);
      break;
    }
    if (w < 0 && errno != EINTR) break;  // nothing is left to wait for: the status is lost
  }
  ::close(kReaperStatus);
  // Then, until the launcher lets go (or is gone), what the setup left is reaped as it ends;
  // Kill, meanwhile, still finds it below.
  for (;;) {
    struct pollfd f = {kReaperRelease, POLLIN, 0};
    int r = ::poll(&f, 1, 100);
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (r > 0 || (r < 0 && errno != EINTR)) break;
  }
  ::_exit(0);
}

}  // namespace

bool reaperUsable() { return ::access(kSelf, X_OK) == 0 && ::prctl(PR_GET_CHILD_SUBREAPER, &subreaperProbe) == 0; }

namespace {

// glibc hands the program's arguments to its constructors.
__attribute__((constructor)) void enterReaperMode(int argc, char** argv, char**) {
  if (argc >= 5 && std::strcmp(argv[1], kReaperFlag) == 0) reaperMain(argv);
}

}  // namespace
}  // namespace term::posix
#else
#include "term/child_posix.h"

// Elsewhere no process can take in the orphans below it: the setup runs as a plain child.
bool term::posix::reaperUsable() { return false; }
#endif
