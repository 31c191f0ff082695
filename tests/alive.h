// Whether a process still runs, for the tests that start process trees (POSIX).
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <string>

// True when the process is there and no zombie, from /proc/PID/stat read in one call: a
// stream throws when the process goes while it reads.
inline bool processAlive(int pid) {
  char buf[512];
  int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  std::string s(buf, n > 0 ? size_t(n) : 0);
  auto close = s.rfind(')');
  return close != std::string::npos && close + 2 < s.size() && s[close + 2] != 'Z';
}
