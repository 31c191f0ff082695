// Shared test fixtures that need no App, for the tests of every layer: a temporary home
// (HOME and XDG_CONFIG_HOME point into it, so no test touches the real folders), whole files
// as text, whether a process still runs, and how many descriptors this one holds.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/fs.h"

struct tempHome {
  std::string dir;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  void set(const char* name, const std::string& value) {
    auto v = std::getenv(name);
    saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }
  tempHome() {
    char tmpl[] = "/tmp/corvane-test-XXXXXX";
    dir = mkdtemp(tmpl);
    set("HOME", dir + "/home");
    set("XDG_CONFIG_HOME", dir + "/config");
#if defined(_WIN32)
    // What the Windows forms read in their place.
    set("USERPROFILE", dir + "/home");
    set("APPDATA", dir + "/config");
#endif
    std::filesystem::create_directories(dir + "/home");
  }
  ~tempHome() {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
      it->second ? setenv(it->first.c_str(), it->second->c_str(), 1) : unsetenv(it->first.c_str());
    std::error_code ec;
    std::filesystem::permissions(dir, std::filesystem::perms::all, ec);
    std::filesystem::remove_all(dir, ec);
  }
  // A path under the folder in the system's own form ("\\" between the parts on Windows).
  std::string path(const std::string& rel) const { return joinPath(dir, rel); }
};

inline void writeText(const std::string& p, const std::string& s) {
  std::filesystem::create_directories(std::filesystem::path(p).parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

inline std::string readText(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A setup's pid for a view that no process has: above any system's limit (Linux's is at most
// 2^22; Windows' ids are multiples of 4), so the kill that Cancel, the close or the App's end
// sends to a view's setup can never reach another program.
inline constexpr int noSuchPid = 0x7fffffff;

#if !defined(_WIN32)
// True when the process is there and no zombie, from /proc/PID/stat read in one call (a
// stream throws when the process goes while it reads). For the tests that start process
// trees.
inline bool alive(int pid) {
  char buf[512];
  int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  std::string s(buf, n > 0 ? size_t(n) : 0);
  auto close = s.rfind(')');
  return close != std::string::npos && close + 2 < s.size() && s[close + 2] != 'Z';
}

#if defined(__linux__)
// How many descriptors this process holds now, its listing's own left out: a test compares
// the count before and after what must leave none open.
inline int openDescriptors() {
  int n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd"); it != std::filesystem::directory_iterator();
       ++it)
    ++n;
  return n - 1;
}
#endif
#endif
