// Shared test fixtures that need no App, for the tests of every layer: a temporary home
// (HOME and XDG_CONFIG_HOME point into it, so no test touches the real folders) and whole
// files as text.
#pragma once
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
