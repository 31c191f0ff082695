// The few POSIX calls the tests use, for the Windows build of the tests (forced in with
// -include). Temporary folders go under the system's temporary folder: "/tmp" would be a
// folder at the root of the current drive there.
#pragma once
#if defined(_WIN32)
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name)) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

// As mkdtemp, except that the folder's path comes back in storage of its own (the template's
// "/tmp/" becomes the temporary folder, which is longer), valid until the next call.
inline char* mkdtemp(char* tmpl) {
  thread_local std::string made;
  std::string t = tmpl;
  if (t.rfind("/tmp/", 0) == 0) t = (std::filesystem::temp_directory_path() / t.substr(5)).string();
  size_t x = t.rfind("XXXXXX");
  if (x == std::string::npos || x + 6 != t.size()) return nullptr;
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  for (int attempt = 0; attempt < 100; attempt++) {
    for (size_t i = 0; i < 6; i++) t[x + i] = letters[rd() % (sizeof letters - 1)];
    std::error_code ec;
    if (std::filesystem::create_directory(t, ec)) {
      made = t;
      return made.data();
    }
  }
  return nullptr;
}
#endif
