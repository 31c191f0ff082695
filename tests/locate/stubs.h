// Test helpers for code that runs external programs: stand-in scripts in a temporary folder
// that is put on PATH (alone, so no real program of that name is found), the style of either
// system, and a wait for work that a background task finishes.
#pragma once
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "base/os.h"
#include "support.h"

struct pathStub {
  std::string bin, old;
  bool had = false;
  // `extra` is appended to PATH after the stand-in folder (for scripts that need /bin).
  explicit pathStub(const std::string& dir, const std::string& extra = "") : bin(dir) {
    std::filesystem::create_directories(bin);
    if (auto p = std::getenv("PATH")) had = true, old = p;
    setenv("PATH", (extra.empty() ? bin : bin + ":" + extra).c_str(), 1);
  }
  ~pathStub() { had ? setenv("PATH", old.c_str(), 1) : unsetenv("PATH"); }
  // A shell script named `name` whose body is `body`.
  std::string script(const std::string& name, const std::string& body) {
    std::string p = bin + "/" + name;
    writeText(p, "#!/bin/sh\n" + body + "\n");
    ::chmod(p.c_str(), 0755);
    return p;
  }
};

// For tables whose rows say which system's rules they follow.
inline osStyle styleOf(bool windowsRow) { return windowsRow ? osStyle::windows : osStyle::posix; }

// Polls until `done` holds or the time is up; the answer of the last poll.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}
