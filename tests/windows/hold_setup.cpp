// Stands in for a launcher in the middle of a build, to be ended as a crashing one would be:
// starts the program of its arguments (name, arguments) as the setup is started, then holds it
// without reading or waiting until it is itself ended.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "term/term.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  auto p = term::Start("", argv[1], std::vector<std::string>(argv + 2, argv + argc));
  if (!p) {
    std::fprintf(stderr, "%s\n", p.error().text.c_str());
    return 1;
  }
  Sleep(INFINITE);
}
