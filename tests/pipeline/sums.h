// The SHA-256 of a file as the system's own sha256sum prints it, to check the launcher's
// record against a tool that shares none of its code.
#pragma once
#include <cstdio>
#include <string>

inline std::string sha256sum(const std::string& p) {
  FILE* f = popen(("sha256sum '" + p + "'").c_str(), "r");
  if (!f) return "";
  char buf[200] = "";
  if (!fgets(buf, sizeof buf, f)) buf[0] = 0;
  pclose(f);
  return std::string(buf).substr(0, 64);
}
