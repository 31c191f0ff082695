// A folder's contents as one comparable value: every path under it with its kind,
// permission bits and (for files) its bytes.
#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "support.h"

struct node {
  char kind = '?';  // 'd' folder, 'f' file, 'l' symbolic link
  unsigned mode = 0;
  std::string data;
  bool operator==(const node&) const = default;
};
using tree = std::map<std::string, node>;

inline tree snapshot(const std::string& dir) {
  tree t;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != decltype(it){}; it.increment(ec)) {
    struct stat sb;
    if (::lstat(it->path().c_str(), &sb) != 0) continue;
    node n;
    n.mode = sb.st_mode & 07777;
    if (S_ISDIR(sb.st_mode)) n.kind = 'd';
    else if (S_ISLNK(sb.st_mode)) n.kind = 'l';
    else n.kind = 'f', n.data = readText(it->path().string());
    t[std::filesystem::relative(it->path(), dir).string()] = n;
  }
  return t;
}

inline std::ostream& operator<<(std::ostream& os, const node& n) {
  return os << n.kind << std::oct << n.mode << std::dec << ":" << n.data.size();
}
