// The terminal runner, Kill and Command on this system, with real programs. Every test checks
// that it leaves no descriptor and no child process behind.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "term/term.h"
#include "common.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using clk = std::chrono::steady_clock;

// What /proc says of a process: its state letter and session, or state 0 when it is gone.
struct Stat {
  char state = 0;
  int ppid = 0, sid = 0;
};
Stat procStat(int pid) {
  Stat st;
  char buf[512];
  int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return st;
  ssize_t n = read(fd, buf, sizeof buf - 1);  // fails when the process is just going
  close(fd);
  std::string s(buf, n > 0 ? static_cast<size_t>(n) : 0);
  auto close = s.rfind(')');
  if (close == std::string::npos) return st;
  int pgrp;
  std::istringstream in(s.substr(close + 1));
  in >> st.state >> st.ppid >> pgrp >> st.sid;
  return st;
}

std::vector<int> children() {
  std::vector<int> kids;
  DIR* d = opendir("/proc");
  while (dirent* e = readdir(d)) {
    int pid = std::atoi(e->d_name);
    if (pid > 0 && procStat(pid).ppid == getpid()) kids.push_back(pid);
  }
  closedir(d);
  return kids;
}

std::string slurp(const fs::path& p) {
  std::ifstream f(p);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

// Reads to the end of the stream; a watchdog kills the program if that takes too long, so a
// broken end of stream fails the test instead of hanging it.
struct Drained {
  std::string out;
  bool timedOut = false;
  double seconds = 0;
};
Drained drain(term::Proc& p, std::chrono::milliseconds limit = 10s) {
  Drained d;
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::thread dog([&] {
    std::unique_lock<std::mutex> lock(mu);
    if (!cv.wait_for(lock, limit, [&] { return done; })) {
      d.timedOut = true;
      term::Kill(p.Pid);
    }
  });
  auto t0 = clk::now();
  char buf[4096];
  for (size_t n; (n = p.Read(buf, sizeof buf)) > 0;) d.out.append(buf, n);
  d.seconds = std::chrono::duration<double>(clk::now() - t0).count();
  {
    std::lock_guard<std::mutex> lock(mu);
    done = true;
  }
  cv.notify_one();
  dog.join();
  return d;
}

class Term : public testing::Test {
 protected:
  void SetUp() override {
    fds0_ = openDescriptors();
    kids0_ = children().size();
    char tmpl[] = "/tmp/corvane-term-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    // A reaper thread may still be finishing: give it a moment.
    auto until = clk::now() + 3s;
    while ((openDescriptors() != fds0_ || children().size() != kids0_) && clk::now() < until)
      std::this_thread::sleep_for(10ms);
    EXPECT_EQ(openDescriptors(), fds0_) << "a descriptor was left open";
    EXPECT_EQ(children().size(), kids0_) << "a child process was left behind";
    fs::remove_all(dir_);
  }
  fs::path script(const std::string& name, const std::string& body) {
    fs::path p = dir_ / name;
    std::ofstream(p) << body;
    fs::permissions(p, fs::perms::owner_all);
    return p;
  }
  int fds0_ = 0;
  size_t kids0_ = 0;
  fs::path dir_;
};

std::unique_ptr<term::Proc> start(const std::string& dir, const std::string& name,
                                  const std::vector<std::string>& args) {
  auto p = term::Start(dir, name, args);
  EXPECT_TRUE(p.has_value()) << (p ? "" : p.error().text);
  return p ? std::move(*p) : nullptr;
}

TEST_F(Term, OutputAndExitStatus) {
  auto p = start("", "sh", {"-c", "printf 'hello\\nworld\\n'; exit 3"});
  ASSERT_TRUE(p);
  EXPECT_GT(p->Pid, 0);
  auto d = drain(*p);
  EXPECT_FALSE(d.timedOut);
  EXPECT_EQ(d.out, "hello\r\nworld\r\n");  // the terminal's own line ends
  EXPECT_EQ(term::Clean(d.out), "hello\nworld\n");
  EXPECT_EQ(p->Wait(), 3);
  EXPECT_EQ(p->Wait(), 3);  // a second Wait answers the same
}

// Started by a parent that ignores SIGCHLD, the launcher's children are reaped unasked: the
// setup's status still comes from its reaper, and a wait that cannot learn how a program
// ended never answers success.
TEST_F(Term, IgnoredChildSignalIsNeverASuccess) {
  struct sigaction ign {
  }, old{};
  ign.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGCHLD, &ign, &old), 0);
  auto p = start("", "sh", {"-c", "exit 3"});
  long long waited = -100;
  if (p) {
    drain(*p);
    waited = p->Wait();
  }
  auto ran = term::Command("sh", {"-c", "exit 3"}).run();
  sigaction(SIGCHLD, &old, nullptr);
  EXPECT_EQ(waited, 3);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().text, "waiting for sh: No child processes");
}

TEST_F(Term, SignalDeathIs128PlusSignal) {
  auto p = start("", "sh", {"-c", "kill -TERM $$"});
  ASSERT_TRUE(p);
  drain(*p);
  EXPECT_EQ(p->Wait(), 128 + SIGTERM);
}

TEST_F(Term, TerminalIs250By50) {
  auto p = start("", "stty", {"size"});
  ASSERT_TRUE(p);
  EXPECT_EQ(term::Clean(drain(*p).out), "50 250\n");
  EXPECT_EQ(p->Wait(), 0);
}

// The terminal's type and size reach the program whatever the launcher was started with: a
// desktop's TERM=dumb (tput fails on it) and no COLUMNS or LINES; tput then works.
TEST_F(Term, TerminalTypeAndSizeInTheEnvironment) {
  std::string old = std::getenv("TERM") ? std::getenv("TERM") : "";
  setenv("TERM", "dumb", 1);
  unsetenv("COLUMNS");
  setenv("LINES", "7", 1);
  auto p = start("", "sh", {"-c", "echo \"$TERM $COLUMNS $LINES\"; tput cols; tput lines"});
  old.empty() ? unsetenv("TERM") : setenv("TERM", old.c_str(), 1);
  unsetenv("LINES");
  ASSERT_TRUE(p);
  EXPECT_EQ(term::Clean(drain(*p).out), "xterm-256color 250 50\n250\n50\n");
  EXPECT_EQ(p->Wait(), 0);
}

TEST_F(Term, OwnSessionWithTheTerminal) {
  auto p = start("", "sh", {"-c", "tty; echo $$; [ -t 0 ] && [ -t 1 ] && [ -t 2 ] && echo all"});
  ASSERT_TRUE(p);
  std::string out = term::Clean(drain(*p).out);
  EXPECT_EQ(out.rfind("/dev/pts/", 0), 0u) << out;
  EXPECT_NE(out.find("\n" + std::to_string(p->Pid) + "\nall\n"), std::string::npos) << out;
  EXPECT_EQ(p->Wait(), 0);
}

TEST_F(Term, WorkingFolder) {
  auto p = start(dir_.string(), "pwd", {});
  ASSERT_TRUE(p);
  EXPECT_EQ(term::Clean(drain(*p).out), fs::canonical(dir_).string() + "\n");
  EXPECT_EQ(p->Wait(), 0);
  // A program named relative to the folder is found there.
  script("setup.sh", "#!/bin/sh\necho from setup\n");
  auto q = start(dir_.string(), "./setup.sh", {});
  ASSERT_TRUE(q);
  EXPECT_EQ(term::Clean(drain(*q).out), "from setup\n");
  EXPECT_EQ(q->Wait(), 0);
}

TEST_F(Term, ArgumentsArriveWhole) {
  std::vector<std::string> args = {"[%s]\\n", "a b", "c\"d", "", "e'f", "  x  ", "$HOME", "*", "back\\slash\\", "ünï"};
  auto p = start("", "printf", args);
  ASSERT_TRUE(p);
  std::string want;
  for (size_t i = 1; i < args.size(); ++i) want += "[" + args[i] + "]\n";
  EXPECT_EQ(term::Clean(drain(*p).out), want);
  EXPECT_EQ(p->Wait(), 0);
}

TEST_F(Term, ProgramNotFound) {
  auto p = term::Start("", "corvane-no-such-program", {});
  ASSERT_FALSE(p);
  EXPECT_NE(p.error().text.find("corvane-no-such-program"), std::string::npos) << p.error().text;
  auto q = term::Start("", "/nonexistent/corvane-setup", {});
  ASSERT_FALSE(q);
  EXPECT_NE(q.error().text.find("/nonexistent/corvane-setup"), std::string::npos) << q.error().text;
  auto r = term::Start(dir_.string(), "./missing.sh", {});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("./missing.sh"), std::string::npos) << r.error().text;
}

TEST_F(Term, FolderThatDoesNotExist) {
  std::string missing = (dir_ / "not-there").string();
  auto p = term::Start(missing, "true", {});
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().text, "chdir " + missing + ": No such file or directory");
}

TEST_F(Term, ExitsAtOnceWithoutOutput) {
  auto p = start("", "true", {});
  ASSERT_TRUE(p);
  auto d = drain(*p);
  EXPECT_EQ(d.out, "");
  EXPECT_LT(d.seconds, 1.0);
  EXPECT_EQ(p->Wait(), 0);
  auto q = start("", "false", {});
  ASSERT_TRUE(q);
  EXPECT_EQ(drain(*q).out, "");
  EXPECT_EQ(q->Wait(), 1);
}

TEST_F(Term, WaitingOnInputEndedByKill) {
  auto p = start("", "cat", {});
  ASSERT_TRUE(p);
  int pid = p->Pid;
  std::atomic<bool> killed{false};
  std::thread killer([&] {
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(alive(pid));  // still waiting: nothing was written to its input
    term::Kill(pid);
    EXPECT_FALSE(alive(pid));  // gone by the time Kill returns
    killed = true;
  });
  auto d = drain(*p);
  killer.join();
  EXPECT_TRUE(killed);
  EXPECT_FALSE(d.timedOut);
  EXPECT_EQ(d.out, "");
  EXPECT_EQ(p->Wait(), 128 + SIGKILL);
}

TEST_F(Term, KillEndsThreeGenerations) {
  script("child.sh", "sh middle.sh &\nwait\n");
  script("middle.sh", "echo $$ > middle.pid\nsetsid sh grand.sh &\nwait\n");
  script("grand.sh",
         "trap '' TERM HUP\necho $$ > grand.pid.tmp\nmv grand.pid.tmp grand.pid\n"
         "while :; do sleep 1; done\n");
  auto p = start(dir_.string(), "sh", {"child.sh"});
  ASSERT_TRUE(p);
  auto until = clk::now() + 5s;
  while (!fs::exists(dir_ / "grand.pid") && clk::now() < until) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(dir_ / "grand.pid"));
  int middle = std::atoi(slurp(dir_ / "middle.pid").c_str());
  int grand = std::atoi(slurp(dir_ / "grand.pid").c_str());
  ASSERT_TRUE(alive(middle));
  ASSERT_TRUE(alive(grand));
  // The grandchild really has a session of its own and ignores SIGTERM and SIGHUP.
  EXPECT_EQ(procStat(grand).sid, grand);
  EXPECT_NE(procStat(grand).sid, p->Pid);
  kill(grand, SIGTERM);
  kill(grand, SIGHUP);
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(alive(grand));

  auto t0 = clk::now();
  term::Kill(p->Pid);
  EXPECT_LT(std::chrono::duration<double>(clk::now() - t0).count(), 3.5);
  EXPECT_FALSE(alive(p->Pid));
  EXPECT_FALSE(alive(middle));
  EXPECT_FALSE(alive(grand));
  auto d = drain(*p, 5s);
  EXPECT_FALSE(d.timedOut);
  EXPECT_EQ(p->Wait(), 128 + SIGKILL);
}

TEST_F(Term, StreamEndsWhileABackgroundGrandchildLivesOn) {
  // The terminal's hang-up at the program's end would end a plain background process; this
  // one ignores it, as one started with nohup does, and keeps the terminal open.
  script("bg.sh", "trap '' HUP\n: > ready\nexec sleep 30\n");
  auto p = start(dir_.string(), "sh", {"-c", "sh bg.sh & while [ ! -e ready ]; do sleep 0.01; done; echo bg $!"});
  ASSERT_TRUE(p);
  auto d = drain(*p);
  EXPECT_FALSE(d.timedOut);
  EXPECT_LT(d.seconds, 2.0);
  std::string out = term::Clean(d.out);
  ASSERT_EQ(out.rfind("bg ", 0), 0u) << out;
  int bg = std::atoi(out.c_str() + 3);
  EXPECT_TRUE(alive(bg));
  EXPECT_EQ(procStat(bg).sid, p->Pid);
  // Kill still finds it through the session, though its parent is gone.
  term::Kill(p->Pid);
  EXPECT_FALSE(alive(bg));
  EXPECT_EQ(p->Wait(), 0);
}

// What a setup may leave behind: each writes the pid of a `sleep 60` it leaves running to the
// file FILE, once that sleep runs, and its starter is gone by then.
struct leftBehind {
  const char* what;
  const char* sh;
  bool ownSession;
};
const leftBehind kLeftBehind[] = {
    {"a daemon in a session of its own", "setsid sh -c 'sleep 60 & echo $! > FILE.tmp; mv FILE.tmp FILE'", true},
    {"an orphan in the setup's session", "sh -c 'sleep 60 & echo $! > FILE.tmp; mv FILE.tmp FILE'", false},
    {"a double fork into a session of its own",
     "(setsid sh -c 'sleep 60 & echo $! > FILE.tmp; mv FILE.tmp FILE' &); while [ ! -e FILE ]; do sleep 0.01; done",
     true},
};
std::string leaving(const leftBehind& c, const std::string& file) {
  std::string sh = c.sh;
  for (size_t at; (at = sh.find("FILE")) != std::string::npos;) sh.replace(at, 4, file);
  return sh;
}
int readPid(const fs::path& file) {
  auto until = clk::now() + 5s;
  while (!fs::exists(file) && clk::now() < until) std::this_thread::sleep_for(10ms);
  return std::atoi(slurp(file).c_str());
}

// Whatever the setup leaves running is found by Kill, orphaned or in a session of its own;
// what the launcher started otherwise, as Play does, is left alone, daemon and all.
TEST_F(Term, KillEndsWhatTheSetupLeftBehindAndNothingElse) {
  for (const leftBehind& c : kLeftBehind) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "played.pid");
    fs::remove(dir_ / "left.pid");
    auto played = term::Command("sh", {"-c", leaving(c, "played.pid")});
    played.dir = dir_.string();
    ASSERT_TRUE(played.run());
    auto p = start(dir_.string(), "sh", {"-c", leaving(c, "left.pid") + "; exec sleep 60"});
    ASSERT_TRUE(p);
    int left = readPid(dir_ / "left.pid");
    int other = readPid(dir_ / "played.pid");
    ASSERT_TRUE(alive(left));
    ASSERT_TRUE(alive(other));
    EXPECT_NE(procStat(left).ppid, p->Pid);  // no child of the setup
    if (c.ownSession) {
      EXPECT_NE(procStat(left).sid, p->Pid);
    }

    term::Kill(p->Pid);
    EXPECT_FALSE(alive(left));
    EXPECT_TRUE(alive(other));
    auto d = drain(*p, 5s);
    EXPECT_FALSE(d.timedOut);
    EXPECT_EQ(p->Wait(), 128 + SIGKILL);
    kill(other, SIGKILL);
    if (alive(left)) kill(left, SIGKILL);
  }
}

// A launcher that dies while its setup runs (a crash, a kill) takes the setup along, and all
// that it left behind; here the setup ignores the terminal's hang-up, as one under nohup does.
// The signal goes to the launcher's whole process group, as a closed terminal, Ctrl+C or a
// kill of the group sends it: the reaper outlives it and ends the tree.
TEST_F(Term, ALauncherThatDiesLeavesNothingOfItsSetup) {
  for (int sig : {SIGKILL, SIGHUP, SIGINT, SIGTERM})
    for (const leftBehind& c : kLeftBehind) {
      SCOPED_TRACE(std::string(strsignal(sig)) + ": " + c.what);
      fs::remove(dir_ / "setup.pid");
      fs::remove(dir_ / "left.pid");
      std::string setup = "trap '' HUP; " + leaving(c, "left.pid") +
                          "; echo $$ > setup.pid.tmp; mv setup.pid.tmp setup.pid; exec sleep 60";
      std::vector<const char*> argv{START_AND_HOLD, dir_.c_str(), "sh", "-c", setup.c_str(), nullptr};
      posix_spawnattr_t attr;
      posix_spawnattr_init(&attr);
      posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);  // a group of its own, led by it
      posix_spawnattr_setpgroup(&attr, 0);
      pid_t launcher = 0;
      ASSERT_EQ(posix_spawn(&launcher, START_AND_HOLD, nullptr, &attr, const_cast<char**>(argv.data()), environ), 0);
      posix_spawnattr_destroy(&attr);
      int shell = readPid(dir_ / "setup.pid");
      int left = readPid(dir_ / "left.pid");
      EXPECT_TRUE(alive(shell));
      EXPECT_TRUE(alive(left));

      kill(-launcher, sig);
      int st = 0;
      ASSERT_EQ(waitpid(launcher, &st, 0), launcher);
      EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig);
      auto until = clk::now() + 5s;
      while ((alive(shell) || alive(left)) && clk::now() < until) std::this_thread::sleep_for(10ms);
      EXPECT_FALSE(alive(shell));
      EXPECT_FALSE(alive(left));
      for (int pid : {shell, left})
        if (pid > 0 && alive(pid)) kill(pid, SIGKILL);
    }
}

TEST_F(Term, KillOfNothing) {
  auto p = start("", "true", {});
  ASSERT_TRUE(p);
  drain(*p);
  EXPECT_EQ(p->Wait(), 0);
  auto t0 = clk::now();
  term::Kill(p->Pid);  // already gone
  term::Kill(0);
  term::Kill(-1);
  term::Kill(getpid());
  EXPECT_LT(std::chrono::duration<double>(clk::now() - t0).count(), 1.0);
}

// A program started here that has ended and been waited for leaves its pid to whichever
// process gets it next: a late Kill of that pid (a Cancel a moment after the setup ended)
// must not reach the newcomer. The next fork is given the pid through ns_last_pid, which
// needs root.
TEST_F(Term, KillOfAnEndedProgramsPidLeavesItsNextOwnerAlone) {
  auto p = start("", "true", {});
  ASSERT_TRUE(p);
  drain(*p);
  EXPECT_EQ(p->Wait(), 0);
  const int pid = p->Pid;
  p.reset();
  int last = open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
  if (last < 0) GTEST_SKIP() << "ns_last_pid is not writable here";
  pid_t other = -1;
  for (int i = 0; i < 50 && other != pid; ++i) {
    if (other > 0) kill(other, SIGKILL), waitpid(other, nullptr, 0);
    std::string at = std::to_string(pid - 1);
    if (pwrite(last, at.data(), at.size(), 0) != static_cast<ssize_t>(at.size())) break;
    other = fork();
    if (other == 0) {
      pause();
      _exit(0);
    }
  }
  close(last);
  if (other != pid) {
    if (other > 0) kill(other, SIGKILL), waitpid(other, nullptr, 0);
    GTEST_SKIP() << "could not give pid " << pid << " to a new process";
  }
  term::Kill(pid);
  EXPECT_EQ(waitpid(other, nullptr, WNOHANG), 0) << "Kill reached the pid's next owner";
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
}

TEST_F(Term, DroppedWithoutWait) {
  auto p = start("", "sh", {"-c", "sleep 0.2"});
  ASSERT_TRUE(p);
  p.reset();  // TearDown waits for the waiter to reap it and close what is left
}

// Starts from many threads at once: no child sees a descriptor of another start.
TEST_F(Term, ConcurrentStartsShareNoDescriptor) {
  std::vector<std::thread> ts;
  std::vector<std::string> outs(8);
  for (size_t i = 0; i < outs.size(); ++i)
    ts.emplace_back([&, i] {
      auto p = start("", "ls", {"-1", "/proc/self/fd"});
      if (!p) return;
      outs[i] = term::Clean(drain(*p).out);
      p->Wait();
    });
  for (auto& t : ts) t.join();
  for (const std::string& o : outs) EXPECT_EQ(o, "0\n1\n2\n3\n");  // 3: ls's own listing
}

TEST_F(Term, CommandWithEnvironmentAndOutput) {
  auto c = term::Command("sh", {"-c", "printf '%s|%s|' \"$CORVANE_TERM_T\" \"$HOME\"; cat; pwd"});
  c.env = {{"CORVANE_TERM_T", "one two"}, {"HOME", "/elsewhere"}};
  c.dir = dir_.string();
  c.collect = true;
  auto r = c.run();
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->status, 0);
  // cat ends at once: its input is /dev/null.
  EXPECT_EQ(r->output, "one two|/elsewhere|" + fs::canonical(dir_).string() + "\n");
  EXPECT_EQ(std::getenv("CORVANE_TERM_T"), nullptr);  // the launcher's own is untouched

  auto status = term::Command("sh", {"-c", "echo not collected; exit 7"}).run();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, 7);
  EXPECT_EQ(status->output, "");

  auto missing = term::Command("corvane-no-such-helper", {}).run();
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text.find("corvane-no-such-helper"), std::string::npos);
  auto badDir = term::Command("true", {});
  badDir.dir = (dir_ / "nope").string();
  EXPECT_FALSE(badDir.run());
}

TEST_F(Term, CommandSpawnIsReaped) {
  auto c = term::Command("sh", {"-c", "echo ran > spawned.txt.tmp; mv spawned.txt.tmp spawned.txt"});
  c.dir = dir_.string();
  ASSERT_TRUE(c.spawn());
  auto until = clk::now() + 5s;
  while (!fs::exists(dir_ / "spawned.txt") && clk::now() < until) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(slurp(dir_ / "spawned.txt"), "ran\n");
  auto missing = term::Command("corvane-no-such-helper", {}).spawn();
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text.find("corvane-no-such-helper"), std::string::npos);
}

}  // namespace
