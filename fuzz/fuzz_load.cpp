// App::load with a state file holding any bytes: the saved values or the defaults, never an
// exception, and the file left as it was (load only reads it).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app.h"
#include "base/fs.h"

namespace {

std::string top, stateFile;
manifest project;

std::string readAll(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/corvane-fuzz-load-XXXXXX";
  top = mkdtemp(tmpl);
  // Both variables have to be set before any App loads, as they move the home and config folders
  // under the temporary one; a state path that came out elsewhere would abort at the stPath check.
  setenv("HOME", (top + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (top + "/config").c_str(), 1);
  std::filesystem::create_directories(top + "/home");
  std::filesystem::create_directories(top + "/config/corvane-launcher");
  stateFile = top + "/config/corvane-launcher/proj.json";
  project.repo = "owner/proj";
  project.game.files = {"base.pak"};
  project.play = "*.sh";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  { std::ofstream(stateFile, std::ios::binary | std::ios::trunc) << bytes; }

  // The expected state starts from the default root, because a failed decode must leave it as it
  // was. A decode that succeeds with an empty root falls back to the same default, and only then
  // is the path made absolute.
  state want;
  want.root = joinPath(top + "/home", "corvane");
  bool decoded = static_cast<bool>(decodeState(bytes, want));
  if (want.root.empty()) want.root = joinPath(top + "/home", "corvane");
  want.root = absolutePath(want.root);

  App a;
  a.load(project);
  if (a.stPath != stateFile) std::abort();
  if (a.st.root != want.root || a.st.built != want.built || a.st.picked != want.picked) std::abort();
  // Checked apart from want, so that a decode which failed yet changed want could not hide the
  // same change in App.
  if (!decoded && (a.st.root != top + "/home/corvane" || !a.st.built.empty() || a.st.picked)) std::abort();
  if (readAll(stateFile) != bytes) std::abort();
  return 0;
}
