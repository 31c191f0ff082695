// The crash guard of the POSIX forms: a program that installs it and then crashes (even
// inside malloc with its lock held, or while the dynamic loader's lock is held, or out of
// stack on a thread it started) logs the crash with a stack listing that names the
// functions, says so on standard error with the log's path, and exits 1.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>

#include "support.h"
#include "diag/frames.h"

extern char** environ;

namespace {

struct crashed {
  int status = -1;  // the exit status; -1 when it did not exit by itself
  std::string out;  // standard output and standard error together
  std::string log;
};

// Runs the crasher (or `exe`, with `extra` in its environment) without a display (the box
// then goes to standard error) and with the test's HOME, gives it 30 s, and reads the running
// log it left.
crashed crash(const tempHome& h, const char* how, std::string exe = CRASHER, std::vector<std::string> extra = {}) {
  crashed c;
  std::vector<std::string> env = std::move(extra);
  for (char** e = environ; *e; e++)
    if (std::strncmp(*e, "DISPLAY=", 8) && std::strncmp(*e, "WAYLAND_DISPLAY=", 16)) env.push_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "no pipe";
    return c;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  std::vector<char*> argv{exe.data()};
  if (*how) argv.push_back(const_cast<char*>(how));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    ADD_FAILURE() << "the crasher did not start: " << std::strerror(rc);
    return c;
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  char buf[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) break;
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    c.out.append(buf, size_t(n));
  }
  close(fds[0]);
  // The output ends with the last process that holds the pipe; the crasher may still hang.
  int st = 0;
  while (std::chrono::steady_clock::now() < until && waitpid(pid, &st, WNOHANG) == 0) usleep(20000);
  if (waitpid(pid, &st, WNOHANG) == 0) {
    ADD_FAILURE() << how << ": the crasher did not end";
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
  } else if (WIFEXITED(st)) {
    c.status = WEXITSTATUS(st);
  } else {
    ADD_FAILURE() << how << ": ended by signal " << WTERMSIG(st);
  }
  c.log = readText(h.path("config/corvane-launcher/launcher.log"));
  return c;
}

bool anyFrameNames(const std::vector<std::string>& fs, const std::string& name) {
  for (const std::string& f : fs)
    if (f.find("(" + name) != std::string::npos) return true;
  return false;
}

TEST(Guard, aCrashAtStartUpIsLoggedWithItsStackAndStops) {
  struct row {
    const char* how;
    std::string what;                // how the panic line and the box name it
    std::vector<std::string> named;  // functions the listing names
  };
  std::vector<row> rows = {
      {"throw", "thrown at start-up", {"throwAtStartUp"}},
  };
#if !defined(__SANITIZE_ADDRESS__)
  // The sanitizer checks a null store itself and takes over what the signal handler uses
  // (backtrace, vfork); its allocator is not glibc's, whose lock the crasher holds.
  rows.insert(rows.end(), {
                              {"null", "signal 11 (Segmentation fault)", {"writeThroughNull"}},
                              {"overflow", "signal 11 (Segmentation fault)", {"recurseDeeper"}},
                              {"loader", "signal 11 (Segmentation fault)", {"writeThroughNull"}},
                              {"heap", "signal 6 (Aborted)", {"crashInsideTheHeap", "malloc"}},
                          });
#endif
  for (const row& r : rows) {
    SCOPED_TRACE(r.how);
    tempHome h;
    crashed c = crash(h, r.how);
    EXPECT_EQ(c.status, 1);
    EXPECT_NE(c.out.find("The installer stopped: " + r.what +
                         "\n\nDetails: " + h.path("config/corvane-launcher/launcher.log")),
              std::string::npos)
        << c.out;
    EXPECT_NE(c.log.find(" panic: " + r.what + "\n"), std::string::npos) << c.log;
    EXPECT_NE(c.log.find(" stopped: " + r.what + "\n"), std::string::npos) << c.log;
    auto fs = frames(c.log);
    EXPECT_FALSE(fs.empty()) << c.log;
    for (const std::string& name : r.named) EXPECT_TRUE(anyFrameNames(fs, name)) << name << " in\n" << c.log;
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// The real launcher out of stack on the update check's thread (the fault put into libcurl's
// call by a preloaded library): reported as on the first thread, not ended by the signal.
TEST(Guard, aStackOverflowOnAThreadOfTheLauncherIsReported) {
  tempHome h;
  crashed c =
      crash(h, "", LAUNCHER,
            {"LD_PRELOAD=" OVERFLOW_PRELOAD, "SDL_VIDEODRIVER=offscreen", "CORVANE_GITHUB_API_URL=http://127.0.0.1:9"});
  EXPECT_EQ(c.status, 1) << c.out;
  EXPECT_NE(c.log.find(" panic: signal 11 (Segmentation fault)\n"), std::string::npos) << c.log;
  EXPECT_TRUE(anyFrameNames(frames(c.log), "overflowOffTheFirstThread")) << c.log;
}
#endif

}  // namespace
