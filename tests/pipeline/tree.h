// A folder's contents as one comparable value: every path under it with its kind,
// permission bits and (for files) its bytes; the unpack's own record at its top is left out
// (the record tests read it themselves).
#pragma once
#include <filesystem>
#include <map>
#include <string>

#include "pipeline/record.h"
#include "support.h"

struct node {
  char kind = '?';  // 'd' folder, 'f' file, 'l' symbolic link, 'o' anything else
  unsigned mode = 0;
  std::string data;
  bool operator==(const node& o) const {
#if defined(_WIN32)  // files there have no modes
    return kind == o.kind && data == o.data;
#else
    return kind == o.kind && mode == o.mode && data == o.data;
#endif
  }
};
using tree = std::map<std::string, node>;

inline tree snapshot(const std::string& dir) {
  tree t;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != decltype(it){};
       it.increment(ec)) {
    auto st = std::filesystem::symlink_status(it->path(), ec);
    if (ec) continue;
    node n;
    n.mode = static_cast<unsigned>(st.permissions()) & 07777;
    if (st.type() == std::filesystem::file_type::directory)
      n.kind = 'd';
    else if (st.type() == std::filesystem::file_type::symlink)
      n.kind = 'l';
    else if (st.type() == std::filesystem::file_type::regular)
      n.kind = 'f', n.data = readText(it->path().string());
    else
      n.kind = 'o';  // a FIFO, a socket, a device: never opened
    std::string rel = std::filesystem::relative(it->path(), dir).generic_string();
    if (rel != unpackRecordName) t[rel] = n;
  }
  return t;
}

inline std::ostream& operator<<(std::ostream& os, const node& n) {
  return os << n.kind << std::oct << n.mode << std::dec << ":" << n.data.size();
}
