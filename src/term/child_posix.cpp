// Starting a child on POSIX: the code the forked child runs up to its exec, with only
// async-signal-safe calls, for Start, Command and the setup's reaper alike: its signals at
// their defaults (the reaper's deaf to the launcher's group), its session and terminal, its standard streams, the
// descriptors it keeps, everything else closed at the exec, and what failed told through the report pipe.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/close_range.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "term/child_posix.h"

namespace term {
namespace posix {

void childFail(int fd, int stage) {
  int msg[2] = {stage, errno};
  ssize_t ignored = ::write(fd, msg, sizeof msg);
  (void)ignored;
  ::_exit(127);
}

namespace {
// A descriptor moved to `low` or above, so that placing the ones below cannot overwrite it.
int lift(int fd, int low = 3) { return fd >= 0 && fd < low ? ::fcntl(fd, F_DUPFD_CLOEXEC, low) : fd; }

// Marks every descriptor above the standard three close-on-exec, so that the program gets
// only its terminal or its pipes, whatever the launcher itself inherited.
void closeOthersOnExec() {
#if defined(__linux__) && defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
  if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  struct rlimit rl;
  int top = ::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY
                ? static_cast<int>(std::min<rlim_t>(rl.rlim_cur, 1 << 16))
                : 1 << 16;
  for (int fd = 3; fd < top; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}
}  // namespace

// Runs in the forked child: only async-signal-safe calls (c.keep is read, never grown).
void childMain(const Child& c, char* const* argv, char* const* envp, int report) {
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  struct sigaction ign = dfl;
  ign.sa_handler = SIG_IGN;
  for (int sig = 1; sig < NSIG; ++sig) {
    bool deaf = c.detached && (sig == SIGHUP || sig == SIGINT || sig == SIGTERM);
    ::sigaction(sig, deaf ? &ign : &dfl, nullptr);
  }
  // Signals were blocked across the fork (spawn): one that came meanwhile arrives only now,
  // under the dispositions just set.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  // Whatever is kept goes above the places it is bound for first, the report with it.
  int low = 3 + static_cast<int>(c.keep.size());
  report = lift(report, low);
  if (report < 0) ::_exit(127);
  int kept[8];
  size_t nkept = std::min<size_t>(c.keep.size(), 8);
  for (size_t i = 0; i < nkept; ++i) {
    int fd = c.keep[i] == kReport ? report : c.keep[i];
    kept[i] = ::fcntl(fd, F_DUPFD_CLOEXEC, low);
    if (kept[i] < 0) childFail(report, kStdio);
  }
  if ((c.tty >= 0 || c.detached) && ::setsid() < 0) childFail(report, kSession);
  if (c.tty >= 0) {
    if (::ioctl(c.tty, TIOCSCTTY, 0) < 0) childFail(report, kTerminal);
  }
  int fds[3];
  int null = -1;
  for (int i = 0; i < 3; ++i) {
    fds[i] = c.stdio[i];
    if (fds[i] < 0) {
      if (null < 0) null = lift(::open("/dev/null", O_RDWR | O_CLOEXEC));
      if (null < 0) childFail(report, kStdio);
      fds[i] = null;
    }
    fds[i] = lift(fds[i]);
    if (fds[i] < 0) childFail(report, kStdio);
  }
  for (int i = 0; i < 3; ++i)
    if (::dup2(fds[i], i) < 0) childFail(report, kStdio);  // the copies are not close-on-exec
  closeOthersOnExec();
  for (size_t i = 0; i < nkept; ++i)
    if (::dup2(kept[i], 3 + static_cast<int>(i)) < 0) childFail(report, kStdio);
  if (!c.dir.empty() && ::chdir(c.dir.c_str()) != 0) childFail(report, kChdir);
  ::execve(c.path.c_str(), argv, envp);
  childFail(report, kExec);
}

}  // namespace posix

}  // namespace term
