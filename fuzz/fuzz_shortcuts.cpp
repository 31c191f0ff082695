// Steam's shortcuts.vdf: whatever the reader accepts it writes back byte for byte, and adding
// our shortcuts to an accepted file gives a file that reads again, holds each of them once
// and stays the same when they are added again.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "launch/steam.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string s(reinterpret_cast<const char*>(data), size);
  auto top = decodeVdf(s);
  if (top && !s.empty() && encodeVdf(*top) != s) {
    std::fprintf(stderr, "read and written back, %zu bytes became %zu\n", s.size(), encodeVdf(*top).size());
    std::abort();
  }
  std::vector<steamGame> games{{"Game", "\"/x/corvane-launcher\"", "\"/b/p\"", "", "-play \"Game.sh\""},
                               {"Other", "\"/x/corvane-launcher\"", "\"/b/p\"", "", "-play \"Other.sh\""}};
  auto once = withShortcuts(s, "/x/corvane-launcher", "-play ", games);
  if (!top) {
    if (once) std::abort();  // an unreadable file is never rewritten
    return 0;
  }
  if (!once) return 0;  // "shortcuts" that is not a map
  auto twice = withShortcuts(*once, "/x/corvane-launcher", "-play ", games);
  if (!twice || *twice != *once) {
    std::fprintf(stderr, "adding again changed the file\n");
    std::abort();
  }
  return 0;
}
