// One hardening run's world: a temporary home and configuration folder, the GitHub stand-in
// serving the project, and the real launcher started in it as a separate process, found on
// the X display and closed through its window at the end.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "standin.h"
#include "xwindow.h"

extern char** environ;

namespace fs = std::filesystem;
using ms = std::chrono::milliseconds;

inline std::string slurp(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void put(const std::string& p, const std::string& s) {
  fs::create_directories(fs::path(p).parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

// Polls fn every 50 ms; false when it never held within the timeout.
inline bool eventually(const std::function<bool()>& fn, ms timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!fn()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(ms(50));
  }
  return true;
}

struct world {
  std::string dir, home, config, stop;
  standin::server github;
  pid_t pid = 0;
  std::unique_ptr<xwindow> x;
  bool childSignalIgnored = false;  // start the launcher with SIGCHLD ignored
  bool ownGroup = false;            // start it as the leader of a process group of its own

  explicit world(const std::string& repo, const std::string& project) {
    char tmpl[] = "/tmp/corvane-hardening-XXXXXX";
    dir = mkdtemp(tmpl);
    home = dir + "/home";
    config = dir + "/config";
    stop = dir + "/stop";
    fs::create_directories(home);
    fs::create_directories(config);
    if (!project.empty()) github.repo(repo, project);
    auto port = github.start();
    if (!port) throw std::runtime_error(port.error().text);
  }
  ~world() {
    for (auto& o : others)
      if (o->pid > 0) ::kill(o->pid, SIGKILL), ::waitpid(o->pid, nullptr, 0);
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    put(stop, "");  // ends a setup still waiting for it
    github.stop();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  std::string stateFile(const std::string& name) const { return config + "/corvane-launcher/" + name + ".json"; }
  std::string runningLog() const { return slurp(config + "/corvane-launcher/launcher.log"); }
  std::string buildRoot() const { return home + "/corvane"; }

  // Starts the launcher with these arguments and waits for its window.
  void launch(const std::string& exe, std::vector<std::string> args = {}) {
    pid = spawn(exe, std::move(args));
    x = std::make_unique<xwindow>();
    if (!x->find(pid, ms(60000)))
      throw std::runtime_error("no window within a minute: " + slurp(dir + "/launcher.out"));
  }

  // A second window of the same world, started as `launch` starts the first; the world ends
  // it at its own end when the test has not.
  struct other {
    pid_t pid = 0;
    xwindow x;
  };
  std::vector<std::unique_ptr<other>> others;
  other& launchAnother(const std::string& exe, std::vector<std::string> args = {}) {
    auto o = std::make_unique<other>();
    o->pid = spawn(exe, std::move(args), "/launcher-" + std::to_string(others.size() + 2) + ".out");
    if (!o->x.find(o->pid, ms(60000))) throw std::runtime_error("no second window within a minute");
    others.push_back(std::move(o));
    return *others.back();
  }
  // Closes a window of this world and waits for its program: its exit status, -1 after a minute.
  static int closeWindow(pid_t& p, xwindow& win) {
    win.close();
    for (int i = 0; i < 600; i++) {
      int st = 0;
      if (::waitpid(p, &st, WNOHANG) == p) {
        p = 0;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      std::this_thread::sleep_for(ms(100));
    }
    return -1;
  }

  pid_t spawn(const std::string& exe, std::vector<std::string> args, const std::string& outName = "/launcher.out") {
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
      std::string v = *e;
      if (v.starts_with("HOME=") || v.starts_with("XDG_") || v.starts_with("CORVANE_")) continue;
      env.push_back(v);
    }
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + config);
    env.push_back("XDG_DATA_HOME=" + home + "/.local/share");
    for (const char* host : {"CORVANE_GITHUB_URL=", "CORVANE_GITHUB_API_URL=", "CORVANE_GITHUB_RAW_URL="})
      env.push_back(host + github.url());
    env.push_back("HARDENING_STOP=" + stop);  // the setups of these tests wait for this file
    std::vector<char*> envp, argv{const_cast<char*>(exe.c_str())};
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    std::string out = dir + outName;
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // An ignored signal stays ignored across exec: the launcher inherits it as from a parent
    // that set it so (nothing else of this test waits on a child meanwhile).
    struct sigaction ign {
    }, old{};
    ign.sa_handler = SIG_IGN;
    if (childSignalIgnored) sigaction(SIGCHLD, &ign, &old);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (ownGroup) {
      posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&attr, 0);
    }
    pid_t started = 0;
    int rc = posix_spawn(&started, exe.c_str(), &fa, &attr, argv.data(), envp.data());
    if (childSignalIgnored) sigaction(SIGCHLD, &old, nullptr);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) throw std::runtime_error("cannot start " + exe);
    return started;
  }

  // Closes the window and waits for the program: its exit status, or -1 when it had to be
  // killed after a minute.
  int close() { return closeWindow(pid, *x); }

  // Clicks at layout units (x, y) as a player does.
  void click(int cx, int cy) {
    std::string cmd = "xdotool mousemove --window " + std::to_string(x->win) + " " + std::to_string(cx) + " " +
                      std::to_string(cy) + " click 1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  // The newest build log, empty when none.
  // Build logs are named by the second, a later one of the same second with -2, -3, ...
  // before ".log", which sorts before the first by name.
  static std::pair<std::string, int> logOrder(const std::string& path) {
    std::string stem = path.ends_with(".log") ? path.substr(0, path.size() - 4) : path;
    size_t dash = stem.rfind('-');
    std::string tail = dash == std::string::npos ? "" : stem.substr(dash + 1);
    bool count = !tail.empty() && tail.size() < 6 && tail.find_first_not_of("0123456789") == std::string::npos;
    return count ? std::pair{stem.substr(0, dash), std::stoi(tail)} : std::pair{stem, 1};
  }

  std::string buildLog() const {
    std::string newest;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(buildRoot() + "/logs", ec))
      if (newest.empty() || logOrder(e.path().string()) > logOrder(newest)) newest = e.path().string();
    return newest;
  }
};

// The generous bound a frame must answer within here: a frozen window never does, a live
// one does in tens of milliseconds even under the sanitizers on a busy two-core machine.
inline constexpr ms answered{1000};

// Probes the button at (x, y) a few times; the slowest answer, negative when one never came.
inline ms slowestAnswer(world& w, int x, int y, int times = 3) {
  ms worst{0};
  for (int i = 0; i < times; i++) {
    ms a = w.x->hoverAnswer(x, y, ms(15000));
    if (a.count() < 0) return a;
    worst = std::max(worst, a);
  }
  std::printf("slowest of %d hover answers at %d,%d: %lld ms\n", times, x, y, static_cast<long long>(worst.count()));
  return worst;
}
