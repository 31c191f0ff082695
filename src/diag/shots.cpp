// The screenshot mode's sample data: the output lines, the reason, and a made-up Steam
// library holding the game's files. The App's scenes (src/app/shots.cpp) show them.
#include "diag/shots.h"

#include <fcntl.h>

#include "base/file.h"
#include "base/fs.h"
#include "base/manifest.h"
#include "base/text.h"

const char* const sampleReason =
    "the compiler tool set did not install. Install it with your package manager and then run the project's setup "
    "script again.";

const char* const sampleError =
    "/home/player/corvane/tidewright/src/engine/sound/mixer.c:214:9: error: 'window_lenght' undeclared (first use in "
    "this function); did you mean 'window_length'? The compiler stops here, and the rest of this line runs past the "
    "panel";

std::vector<std::string> sampleLines() {
  return {
      "[2/11] Copying your copy of the game and its expansion into the build's game folder",
      "  already done, skipping",
      "",
      "[3/11] Analysing the game's program (a few seconds)",
      "  already done, skipping",
      "",
      "[4/11] Finding every function of the program (about 15 minutes, only once)",
      "  working on it\u2026",
  };
}

std::vector<std::string> sampleFailLines() {
  auto l = sampleLines();
  for (auto s : {"", "[1/11] Checking the tools that the build needs", "  using bash as the script interpreter",
                 "  the compiler tool set is missing", "  install it now? yes", ""})
    l.push_back(s);
  l.push_back(std::string("Setup stopped: ") + sampleReason);
  return l;
}

// Scene 0's game: an empty file for each required file, named after its first alternative
// with "*" as "game" and "?" as "x".
std::string sampleSteamGame(const manifest& m) {
  std::string dir = joinPath(tempDir(), "SteamLibrary", joinPath("steamapps", "common", m.game.steam));
  (void)makeDirs(dir, 0755);
  for (auto& e : m.game.files) {
    std::string n = e.substr(0, e.find('|'));
    n = replaceAll(replaceAll(n, "*", "game"), "?", "x");
    (void)unique_fd(openFile(joinPath(dir, n), O_WRONLY | O_CREAT, 0644));  // made, and closed at once
  }
  return dir;
}
