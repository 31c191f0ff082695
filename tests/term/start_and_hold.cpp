// Stands in for a launcher in the middle of a build, to be killed as a crashing one would be:
// starts the program of its arguments (folder, name, arguments) as the setup is started,
// then holds it without reading or waiting until it is itself killed.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "term/term.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  auto p = term::Start(argv[1], argv[2], std::vector<std::string>(argv + 3, argv + argc));
  if (!p) {
    std::fprintf(stderr, "%s\n", p.error().text.c_str());
    return 1;
  }
  for (;;) ::pause();
}
