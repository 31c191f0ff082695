#include "diag/frames_posix.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "base/file.h"
#include "base/text.h"

namespace {

// A /proc map read whole, up to a few MB (a process with that many mappings names no more).
std::string readMaps(const std::string& path) {
  std::string out;
  unique_fd fd(openFile(path, O_RDONLY, 0));
  if (!fd) return out;
  char buf[65536];
  for (ssize_t r; out.size() < (8u << 20) && (r = ::read(fd.get(), buf, sizeof buf)) > 0;) out.append(buf, size_t(r));
  return out;
}

struct mapped {
  unsigned long start, end, offset;
  std::string path;
};

// The file-backed ranges of a map in /proc/PID/maps' form.
std::vector<mapped> parseMaps(const std::string& text) {
  std::vector<mapped> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    unsigned long start = 0, end = 0, offset = 0;
    int pathAt = 0;
    char perms[8];
    if (std::sscanf(line.c_str(), "%lx-%lx %7s %lx %*s %*s %n", &start, &end, perms, &offset, &pathAt) < 4) continue;
    if (pathAt <= 0 || size_t(pathAt) >= line.size() || line[size_t(pathAt)] != '/') continue;
    out.push_back({start, end, offset, line.substr(size_t(pathAt))});
  }
  return out;
}

const mapped* find(const std::vector<mapped>& maps, unsigned long a) {
  for (const mapped& m : maps)
    if (a >= m.start && a < m.end) return &m;
  return nullptr;
}

}  // namespace

std::vector<std::string> frameLines(pid_t pid, const std::vector<unsigned long>& addrs) {
  std::vector<mapped> theirs = parseMaps(readMaps(format("/proc/%d/maps", int(pid))));
  std::vector<mapped> ours = parseMaps(readMaps("/proc/self/maps"));
  std::vector<std::string> out;
  for (unsigned long a : addrs) {
    const mapped* m = find(theirs, a);
    if (!m) {
      out.push_back(format("[0x%lx]", a));
      continue;
    }
    // The module's base is where its first page is mapped; offsets from it are what
    // addr2line reads.
    unsigned long base = m->start - m->offset;
    for (const mapped& o : theirs)
      if (o.path == m->path && o.offset == 0) base = o.start;
    std::string line = format("%s(+0x%lx) [0x%lx]", m->path.c_str(), a - base, a);
    // The same bytes of the same file mapped here: the loader here knows their name.
    unsigned long fileAt = a - m->start + m->offset;
    for (const mapped& o : ours) {
      if (o.path != m->path || fileAt < o.offset || fileAt >= o.offset + (o.end - o.start)) continue;
      Dl_info info{};
      void* here = reinterpret_cast<void*>(o.start + (fileAt - o.offset));
      if (dladdr(here, &info) && info.dli_sname && info.dli_saddr)
        line = format("%s(%s+0x%lx) [0x%lx]", m->path.c_str(), info.dli_sname,
                      static_cast<unsigned long>(static_cast<char*>(here) - static_cast<char*>(info.dli_saddr)), a);
      break;
    }
    out.push_back(line);
  }
  return out;
}
