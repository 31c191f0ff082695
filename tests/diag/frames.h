// The stack listing of a crash entry in launcher.log, as the crash guard tests read it on
// each system.
#pragma once
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

// The listing's frames: the indented lines after the panic line.
inline std::vector<std::string> frames(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(log.substr(std::min(log.find("panic: "), log.size())));
  std::string l;
  std::getline(in, l);
  while (std::getline(in, l) && l.rfind("  ", 0) == 0) out.push_back(l);
  return out;
}
