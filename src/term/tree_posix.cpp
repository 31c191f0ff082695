// Ending a process tree on POSIX: on Linux the tree is found in /proc, frozen while it is
// being found and then killed whole; elsewhere the program's process group gets SIGKILL.
#include "term/tree_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "base/file.h"

namespace term::posix {
namespace {

struct ProcInfo {
  pid_t ppid = 0;
  pid_t sid = 0;
  char state = '?';
};

// What /proc/<pid>/stat tells of a process; false when it is gone.
bool readStat(long pid, ProcInfo& p) {
  char path[64], buf[512];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  ssize_t k = -1;
  if (unique_fd fd(::open(path, O_RDONLY | O_CLOEXEC)); fd) k = ::read(fd.get(), buf, sizeof buf - 1);
  if (k <= 0) return false;
  buf[k] = 0;
  // "pid (comm) state ppid pgrp session ...": the name may hold anything, even ") ".
  char* close = std::strrchr(buf, ')');
  if (!close) return false;
  int pgrp = 0, ppid = 0, sid = 0;
  if (std::sscanf(close + 1, " %c %d %d %d", &p.state, &ppid, &pgrp, &sid) != 4) return false;
  p.ppid = ppid;
  p.sid = sid;
  return true;
}

// Every process, from /proc (empty elsewhere).
std::map<pid_t, ProcInfo> processes() {
  std::map<pid_t, ProcInfo> all;
#if defined(__linux__)
  DIR* d = ::opendir("/proc");  // close-on-exec
  if (!d) return all;
  while (struct dirent* e = ::readdir(d)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end) continue;
    ProcInfo p;
    if (!readStat(pid, p)) continue;
    all[static_cast<pid_t>(pid)] = p;
  }
  ::closedir(d);
#endif
  return all;
}

// `root`, the members of its session, and every descendant of those and of `known`; under
// a reaper (`reaper` not 0), every descendant of the reaper but itself, since whatever the
// program left behind was handed to it, and a session of the program's pid may by now be
// another's. A reaped root is not among them: its pid may be another's.
std::set<pid_t> tree(pid_t root, pid_t reaper, bool rootReaped, const std::map<pid_t, ProcInfo>& all,
                     const std::set<pid_t>& known) {
  std::set<pid_t> found;
  std::multimap<pid_t, pid_t> children;
  for (const auto& [pid, p] : all) {
    children.emplace(p.ppid, pid);
    if (reaper ? p.ppid == reaper : p.sid == root && !(rootReaped && pid == root)) found.insert(pid);
  }
  if (!reaper && !rootReaped && all.count(root)) found.insert(root);
  for (pid_t k : known)
    if (all.count(k)) found.insert(k);
  std::vector<pid_t> todo(found.begin(), found.end());
  while (!todo.empty()) {
    pid_t p = todo.back();
    todo.pop_back();
    auto [a, b] = children.equal_range(p);
    for (auto it = a; it != b; ++it)
      if (found.insert(it->second).second) todo.push_back(it->second);
  }
  found.erase(::getpid());
  found.erase(1);
  found.erase(reaper);
  return found;
}

}  // namespace

pid_t parentOf(pid_t pid) {
  ProcInfo p;
  return readStat(pid, p) ? p.ppid : 0;
}

void endTree(pid_t root, pid_t reaper, std::chrono::steady_clock::time_point deadline, bool rootReaped) {
  using clock = std::chrono::steady_clock;
#if defined(__linux__)
  // What the reaped root left in its session keeps the session's id, and with it the root's
  // pid, from being given out again: a process under that pid means nothing of it is left.
  if (rootReaped && processes().count(root)) return;
  // Freeze first: a stopped process cannot start another, and its children keep it as their
  // parent, so the tree stays whole while it is being found.
  std::set<pid_t> victims;
  for (int round = 0; round < 100 && clock::now() < deadline; ++round) {
    bool added = false;
    for (pid_t p : tree(root, reaper, rootReaped, processes(), victims))
      if (victims.insert(p).second) {
        ::kill(p, SIGSTOP);
        added = true;
      }
    if (!added) break;
  }
  for (pid_t p : victims) ::kill(p, SIGKILL);
  // Then wait until none is left but zombies, killing any late arrival.
  while (clock::now() < deadline) {
    auto all = processes();
    bool alive = false;
    for (pid_t p : tree(root, reaper, rootReaped, all, victims)) {
      if (all.at(p).state == 'Z') continue;
      alive = true;
      victims.insert(p);
      ::kill(p, SIGKILL);
    }
    if (!alive) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
#else
  (void)reaper;
  ::kill(-root, SIGKILL);
  if (rootReaped) return;
  ::kill(root, SIGKILL);
  while (clock::now() < deadline && ::kill(root, 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
#endif
}

}  // namespace term::posix
