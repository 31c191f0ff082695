// The form for Linux and other POSIX systems. Start opens a pseudo terminal of 250 x 50 by hand
// (so every descriptor is close-on-exec from its first moment and a concurrent start elsewhere
// in the program never inherits it), forks a child into a session of its own (on Linux below a
// reaper of its own, reaper_posix.cpp) and waits for it on a waiter thread; Kill freezes and
// then kills the whole tree found in /proc (tree_posix.cpp). Nothing here runs a shell, and
// the forked child calls only async-signal-safe functions before exec.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/file.h"
#include "base/thread.h"
#include "term/child_posix.h"
#include "term/term.h"
#include "term/tree_posix.h"

extern char** environ;

namespace term {
namespace {
using namespace posix;

using clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// After the program has ended, output may still be on its way through the terminal, or a
// background process may still hold the terminal open: read on until it has been quiet this
// long, and never longer than the second bound.
constexpr milliseconds kQuiet{50};
constexpr milliseconds kDrainMax{500};
constexpr milliseconds kKillMax{3000};

long long exitStatus(int st) {
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return kNoStatus;
}

// kNoStatus, with errno set, when the status is lost (taken by someone else, or never kept
// because SIGCHLD is ignored): a failure, never a success.
long long reap(pid_t pid) {
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0) {
    if (errno != EINTR) return kNoStatus;
  }
  return exitStatus(st);
}

// Both ends close-on-exec; false with errno set.
bool makePipe(unique_fd& read, unique_fd& write) {
  int p[2];
#if defined(__linux__)
  if (::pipe2(p, O_CLOEXEC) != 0) return false;
#else
  if (::pipe(p) != 0) return false;
  ::fcntl(p[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(p[1], F_SETFD, FD_CLOEXEC);
#endif
  read.reset(p[0]);
  write.reset(p[1]);
  return true;
}

// ---- finding the program ----

std::string absolute(const std::string& p) {
  if (!p.empty() && p[0] == '/') return p;
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return p;
  return std::string(buf) + "/" + p;
}

bool isExecutable(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// A name with a slash is taken as given (a relative one from `dir`, where the program will
// run); a bare name is looked for in the folders of PATH, as a shell does. The result is
// absolute, so it still holds after the child has changed folder.
Result<std::string> lookPath(const std::string& name, const std::string& dir) {
  std::string quoted = "exec: \"" + name + "\": ";
  if (name.find('/') != std::string::npos) {
    std::string p = name[0] == '/' || dir.empty() ? name : dir + "/" + name;
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return fail(sysError(errno, quoted));
    if (!S_ISREG(st.st_mode)) return fail(sysError(EACCES, quoted));
    if (::access(p.c_str(), X_OK) != 0) return fail(sysError(errno, quoted));
    return absolute(p);
  }
  if (!name.empty()) {
    const char* env = std::getenv("PATH");
    std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t from = 0;
    for (;;) {
      size_t to = path.find(':', from);
      std::string folder = path.substr(from, to == std::string::npos ? std::string::npos : to - from);
      std::string p = (folder.empty() ? std::string(".") : folder) + "/" + name;
      if (isExecutable(p)) return absolute(p);
      if (to == std::string::npos) break;
      from = to + 1;
    }
  }
  return fail(quoted + "executable file not found in $PATH");
}

// ---- starting a child ----

// Forks and executes; the child tells what failed through a close-on-exec pipe, so an error
// here means the program did not start and nothing of it is left (the child is reaped,
// after `release` is closed: a reaper waits for that). The texts name `named`'s program.
Result<pid_t> spawn(const Child& c, const Child* named = nullptr, unique_fd* release = nullptr) {
  if (!named) named = &c;
  std::vector<char*> argv;
  for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (c.env) {
    for (const std::string& e : *c.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  unique_fd repRead, repWrite;
  if (!makePipe(repRead, repWrite)) return fail(sysError(errno, "pipe: "));
  // No signal is taken between the fork and the child's own dispositions: until then the
  // child would run the launcher's handlers, or die of one its reaper is to ignore.
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t pid = ::fork();
  int forkErr = errno;
  if (pid != 0) ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) return fail(sysError(forkErr, "fork: "));
  if (pid == 0) childMain(c, argv.data(), c.env ? envp.data() : environ, repWrite.get());
  repWrite.reset();
  int msg[2] = {0, 0};
  size_t got = 0;
  while (got < sizeof msg) {
    ssize_t k = ::read(repRead.get(), reinterpret_cast<char*>(msg) + got, sizeof msg - got);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    got += static_cast<size_t>(k);
  }
  repRead.reset();
  if (got == 0) return pid;  // the pipe closed on exec: it runs
  if (release) release->reset();
  reap(pid);
  int err = got == sizeof msg ? msg[1] : EIO;
  switch (got == sizeof msg ? msg[0] : 0) {
    case kChdir:
      return fail(sysError(err, "chdir " + named->dir + ": "));
    case kExec:
      return fail(sysError(err, "fork/exec " + named->path + ": "));
    case kSession:
      return fail(sysError(err, "setsid: "));
    case kTerminal:
      return fail(sysError(err, "controlling terminal: "));
    case kFork:
      return fail(sysError(err, "fork: "));
    default:
      return fail(sysError(err, "starting " + named->path + ": "));
  }
}

// The launcher's environment with `extra` added, overriding entries of the same name.
std::vector<std::string> environment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    std::string key(kv.substr(0, kv.find('=')));
    if (!extra.count(key)) env.emplace_back(kv);
  }
  for (const auto& [k, v] : extra) env.push_back(k + "=" + v);
  return env;
}

// A pseudo terminal: the controlling side (kept) and the terminal the program gets; on an
// error neither is open.
Status openTerminal(unique_fd& master, unique_fd& slave) {
  auto failed = [&](int err) {
    slave.reset();
    master.reset();
    return fail(sysError(err, "opening a pseudo terminal: "));
  };
#if defined(__linux__)
  master.reset(::open("/dev/ptmx", O_RDWR | O_NOCTTY | O_CLOEXEC));
#else
  master.reset(::posix_openpt(O_RDWR | O_NOCTTY));
  if (master) ::fcntl(master.get(), F_SETFD, FD_CLOEXEC);
#endif
  if (!master) return fail(sysError(errno, "opening a pseudo terminal: "));
  char name[128];
  if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return failed(errno);
#if defined(__linux__)
  if (::ptsname_r(master.get(), name, sizeof name) != 0) return failed(errno);
#else
  const char* n = ::ptsname(master.get());
  if (!n) return failed(errno);
  std::snprintf(name, sizeof name, "%s", n);
#endif
  slave.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave) return failed(errno);
  struct winsize ws;
  std::memset(&ws, 0, sizeof ws);
  ws.ws_row = kRows;
  ws.ws_col = kCols;
  if (::ioctl(slave.get(), TIOCSWINSZ, &ws) != 0) return failed(errno);
  return {};
}

// What a Proc and its waiter share; whoever lets go last closes what is still open.
struct Shared {
  pid_t pid = 0;
  unique_fd master;
  unique_fd endRead;   // becomes readable (end of file) once the waiter has reaped the program
  unique_fd endWrite;  // the waiter's: closed after reaping
  long long status = 0;
  pid_t reaper = 0;    // the program's reaper, when it runs under one
  unique_fd statusIn;  // from the reaper: the program's wait status
  unique_fd release;   // closed to let the reaper go
};

// The programs started here, by pid, for Kill: each one's reaper (0: none), or kEnded once the
// program has been reaped and its reaper let go, when its pid may be another process's soon.
// Kill holds the lock while it kills, so a program cannot be marked ended, nor its reaper let
// go, meanwhile.
constexpr pid_t kEnded = -1;
std::mutex reapersMu;
std::map<pid_t, pid_t> reapers;

void markEnded(pid_t pid) {
  std::lock_guard lock(reapersMu);
  reapers[pid] = kEnded;
}

// Waits for `pid` to end but leaves it a zombie, so its pid stays taken until it is marked.
void awaitEnd(pid_t pid) {
#if defined(WNOWAIT)
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
#else
  (void)pid;
#endif
}

bool readAll(int fd, void* data, size_t n) {
  char* p = static_cast<char*>(data);
  while (n) {
    ssize_t k = ::read(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k, n -= size_t(k);
  }
  return true;
}

// Starts the program of `c` under a reaper of its own (see reaper_posix.cpp); the program's
// pid, once it runs. On an error nothing of either is left.
Result<pid_t> spawnReaped(const Child& c, Shared& sh) {
  unique_fd statusRead, statusWrite, releaseRead, releaseWrite;
  if (!makePipe(statusRead, statusWrite)) return fail(sysError(errno, "pipe: "));
  if (!makePipe(releaseRead, releaseWrite)) return fail(sysError(errno, "pipe: "));
  Child r;
  r.path = kSelf;
  r.argv = {"corvane-setup-reaper", kReaperFlag, c.dir, c.path};
  r.argv.insert(r.argv.end(), c.argv.begin(), c.argv.end());
  r.keep = {c.tty, kReport, statusWrite.get(), releaseRead.get()};
  r.env = c.env;  // the program gets it from the reaper
  r.detached = true;
  auto reaper = spawn(r, &c, &releaseWrite);
  statusWrite.reset();
  releaseRead.reset();
  pid_t pid = 0;
  if (reaper && !readAll(statusRead.get(), &pid, sizeof pid)) {
    releaseWrite.reset();
    reap(*reaper);
    reaper = fail(Error("starting " + c.path + ": its reaper ended"));
  }
  if (!reaper) return fail(reaper.error());
  sh.reaper = *reaper;
  sh.statusIn = std::move(statusRead);
  sh.release = std::move(releaseWrite);
  std::lock_guard lock(reapersMu);
  reapers[pid] = *reaper;
  return pid;
}

// The waiter: the program's status (from its reaper, which the launcher's own SIGCHLD
// cannot take away), then the end signal. The reaper is let go only then: an end of the
// release pipe before the program's own end tells it the launcher is gone.
void await(const std::shared_ptr<Shared>& sh) {
  if (sh->reaper) {
    int st = 0;
    sh->status = readAll(sh->statusIn.get(), &st, sizeof st) ? exitStatus(st) : kNoStatus;
  } else {
    awaitEnd(sh->pid);
    markEnded(sh->pid);
    sh->status = reap(sh->pid);
  }
  sh->endWrite.reset();  // the status is written before the signal
  if (sh->reaper) {
    markEnded(sh->pid);  // the reaper has reaped it: under a reaper gone, it is anyone's
    sh->release.reset();
    reap(sh->reaper);
  }
}

}  // namespace

Result<std::string> LookPath(const std::string& name) { return lookPath(name, ""); }

struct Proc::Impl {
  std::shared_ptr<Shared> sh;
  std::thread waiter;
  bool ended = false;   // Read has reported the end
  bool reaped = false;  // Read has seen the waiter's signal
  bool waited = false;
  long long status = 0;
  clock::time_point quietUntil, drainUntil;
};

Proc::Proc(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { Pid = impl_->sh->pid; }

Proc::~Proc() {
  if (!impl_ || !impl_->waiter.joinable()) return;
  // Dropped without Wait: hang up the terminal and let the waiter reap on its own.
  impl_->sh->master.reset();
  impl_->waiter.detach();
}

size_t Proc::Read(char* buf, size_t n) {
  Impl& I = *impl_;
  if (I.ended || I.waited || n == 0) return 0;
  for (;;) {
    int timeout = -1;
    if (I.reaped) {
      auto now = clock::now();
      auto until = std::min(I.quietUntil, I.drainUntil);
      if (now >= until) break;
      timeout = static_cast<int>(std::chrono::ceil<milliseconds>(until - now).count());
    }
    struct pollfd f[2] = {{I.sh->master.get(), POLLIN, 0}, {I.reaped ? -1 : I.sh->endRead.get(), POLLIN, 0}};
    int r = ::poll(f, 2, timeout);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (f[0].revents) {
      ssize_t k = ::read(I.sh->master.get(), buf, n);
      if (k > 0) {
        if (I.reaped) I.quietUntil = clock::now() + kQuiet;
        return static_cast<size_t>(k);
      }
      if (k < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      break;  // 0 or EIO: no one holds the terminal any more and all is read
    }
    if (f[1].revents) {
      I.reaped = true;
      auto now = clock::now();
      I.quietUntil = now + kQuiet;
      I.drainUntil = now + kDrainMax;
    }
  }
  I.ended = true;
  return 0;
}

long long Proc::Wait() {
  Impl& I = *impl_;
  if (!I.waited) {
    if (I.waiter.joinable()) I.waiter.join();
    I.status = I.sh->status;
    I.sh.reset();  // closes the terminal and the end signal
    I.waited = true;
  }
  return I.status;
}

Result<std::unique_ptr<Proc>> Start(const std::string& dir, const std::string& name,
                                    const std::vector<std::string>& args) {
  auto path = lookPath(name, dir);
  if (!path) return fail(path.error());

  auto sh = std::make_shared<Shared>();
  if (!makePipe(sh->endRead, sh->endWrite)) return fail(sysError(errno, "pipe: "));
  unique_fd slave;
  if (auto st = openTerminal(sh->master, slave); !st) return fail(st.error());

  Child c;
  c.path = *path;
  c.argv.push_back(name);
  c.argv.insert(c.argv.end(), args.begin(), args.end());
  c.dir = dir;
  c.stdio[0] = c.stdio[1] = c.stdio[2] = slave.get();
  c.tty = slave.get();
  std::vector<std::string> env = environment(terminalEnv());
  c.env = &env;
  auto pid = reaperUsable() ? spawnReaped(c, *sh) : spawn(c);
  slave.reset();
  if (!pid) return fail(pid.error());  // `sh` closes the rest
  sh->pid = *pid;
  if (!sh->reaper) {
    std::lock_guard lock(reapersMu);
    reapers[*pid] = 0;  // a new program under a pid an ended one had
  }
  ::fcntl(sh->master.get(), F_SETFL, ::fcntl(sh->master.get(), F_GETFL) | O_NONBLOCK);

  auto impl = std::make_unique<Proc::Impl>();
  impl->sh = sh;
  auto waiter = startThread([sh] { await(sh); });
  if (!waiter) {
    Kill(sh->pid);
    await(sh);
    return fail(wrap("starting the waiter: ", waiter.error()));
  }
  impl->waiter = std::move(*waiter);
  return std::make_unique<Proc>(std::move(impl));
}

// ---- ending a process tree ----

void Kill(int pid) {
  if (pid <= 1 || pid == ::getpid()) return;
  std::lock_guard lock(reapersMu);
  auto it = reapers.find(pid);
  pid_t reaper = it == reapers.end() ? 0 : it->second;
  // Started here and reaped: what it left in its session still ends, but the pid may be
  // another's by now.
  bool reaped = reaper == kEnded;
  if (reaped) reaper = 0;
  if (reaper && parentOf(reaper) != ::getpid()) reaper = 0;  // its pid is another's by now
  endTree(pid, reaper, clock::now() + kKillMax, reaped);
}

// ---- helper commands ----

namespace {

Result<pid_t> startCommand(const command& c, int out) {
  auto path = lookPath(c.name, c.dir);
  if (!path) return fail(path.error());
  Child ch;
  ch.path = *path;
  ch.argv.push_back(c.name);
  ch.argv.insert(ch.argv.end(), c.args.begin(), c.args.end());
  ch.dir = c.dir;
  std::vector<std::string> env;
  if (!c.env.empty()) {
    env = environment(c.env);
    ch.env = &env;
  }
  ch.stdio[1] = out;
  return spawn(ch);
}

}  // namespace

Result<command::result> command::run() const {
  unique_fd outRead, outWrite;
  if (collect && !makePipe(outRead, outWrite)) return fail(sysError(errno, "pipe: "));
  auto pid = startCommand(*this, outWrite.get());
  outWrite.reset();
  if (!pid) return fail(pid.error());
  result r;
  if (collect) {
    char buf[4096];
    for (;;) {
      ssize_t k = ::read(outRead.get(), buf, sizeof buf);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) break;
      r.output.append(buf, static_cast<size_t>(k));
    }
    outRead.reset();
  }
  r.status = reap(*pid);
  if (r.status == kNoStatus) return fail(sysError(errno, "waiting for " + name + ": "));
  return r;
}

Status command::spawn() const {
  auto pid = startCommand(*this, -1);
  if (!pid) return fail(pid.error());
  pid_t id = *pid;
  if (!startDetached([id] { reap(id); })) reap(id);  // no thread to spare: wait here rather than leave a zombie
  return {};
}

}  // namespace term
