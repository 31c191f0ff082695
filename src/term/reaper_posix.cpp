// The setup's reaper (Linux): the launcher started again, in a mode entered before main, as
// a child subreaper whose one child is the setup. Whatever the setup leaves behind, orphaned
// or in a session of its own, is handed to it rather than to init, so it stays below the
// reaper, where Kill finds it; and it is reaped as it ends. It runs in a session of its own,
// deaf to hang-up, interrupt and termination (child_posix.cpp), so what ends the launcher's
// group (a closed terminal, Ctrl+C) leaves it to end the tree below. A constructor, so every
// program that can Start carries the mode and none runs its own main in its place.
#if defined(__linux__)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/fs.h"
#include "term/child_posix.h"
#include "term/tree_posix.h"

extern char** environ;

namespace term::posix {
namespace {

int subreaperProbe = 0;

// Until the setup ends, and after it until the launcher lets go, everything below that ends
// is reaped. The release pipe ends when the launcher closes it, once it has the setup's
// status, or when the launcher is gone: then, with the setup still running, the whole tree
// below is ended first, so a launcher that crashed leaves nothing running for ever.
[[noreturn]] void reaperMain(char** argv) {
  for (int fd = kReaperTty; fd <= kReaperRelease; ++fd)
    if (::fcntl(fd, F_GETFD) < 0) ::_exit(2);  // not started by Start
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  ::signal(SIGPIPE, SIG_IGN);  // a launcher that is gone must not end it before its reaping
  // Ends of children arrive through a descriptor, beside the release pipe; without one, a
  // look every 100 ms.
  sigset_t chld;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &chld, nullptr);
  int ended = ::signalfd(-1, &chld, SFD_CLOEXEC | SFD_NONBLOCK);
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

  bool told = false;
  for (;;) {
    int st = 0;
    pid_t w;
    while ((w = ::waitpid(-1, &st, WNOHANG)) > 0)
      if (w == setup) {
        writeAll(kReaperStatus, &st, sizeof st);
        ::close(kReaperStatus);
        told = true;
      }
    if (w < 0 && errno == ECHILD && !told) {
      ::close(kReaperStatus);  // the setup is gone unseen: its status is lost
      told = true;
    }
    struct pollfd f[2] = {{kReaperRelease, POLLIN, 0}, {ended, POLLIN, 0}};
    int r = ::poll(f, ended < 0 ? 1 : 2, ended < 0 ? 100 : -1);
    if (r < 0 && errno != EINTR) ::poll(nullptr, 0, 100);  // no busy loop on a lasting fault
    if (r > 0 && f[0].revents) {
      if (!told) endTree(setup, ::getpid(), std::chrono::steady_clock::now() + std::chrono::seconds(3));
      ::_exit(0);  // what is still below goes to init, which reaps it
    }
    if (r > 0 && ended >= 0 && f[1].revents) {
      struct signalfd_siginfo si;
      while (::read(ended, &si, sizeof si) > 0) {
      }
    }
  }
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
