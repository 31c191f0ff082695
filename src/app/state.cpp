// Making a manifest current: its accent, its saved state, where the game is and whether it
// was built. load never writes the state file; save does, through a replaced temporary, and
// says so when it cannot.
#include <algorithm>

#include "app/app.h"
#include "base/fs.h"
#include "base/lang.h"
#include "base/portable.h"
#include "base/text.h"
#include "diag/log.h"
#include "locate/game.h"
#include "locate/search.h"

state savedState(const std::string& path) {
  state st;
  st.root = defaultBuildRoot();
  // Damaged, not missing, is worth a line: not JSON, too long, a folder, a FIFO, a device.
  if (auto text = readFile(path, kStateLimit)) {
    state read = st;
    if (auto ok = decodeState(*text, read))
      st = std::move(read);
    else
      note("%s: %s; the defaults stand", path.c_str(), ok.error().text.c_str());
  } else if (text.error().code != std::errc::no_such_file_or_directory) {
    note("%s: %s; the defaults stand", path.c_str(), text.error().text.c_str());
  }
  // An empty root is no choice at all; and without a home the default is relative, while play
  // and the setup run in other folders.
  if (st.root.empty()) st.root = defaultBuildRoot();
  // A portable copy saves what is inside its folder relative to it.
  st.root = absolutePath(loadedPath(portableDir(), st.root));
  st.game = loadedPath(portableDir(), st.game);
  return st;
}

std::string App::repoDir() const { return joinPath(st.root, m.name()); }

void App::load(manifest nm) {
  m = std::move(nm);
  forgetCopy();
  show(screenStart);
  if (auto v = parseAccent(m.accent)) accent = rgb(*v);
  stPath = statePath(m.name(), true);
  st = savedState(stPath);
  if (isGame(m, st.game)) {
    found = tr("The folder you chose before");
  } else if (std::string g = joinPath(repoDir(), "game"); isGame(m, g)) {
    st.game = g;
    found = tr("Already in the build folder");
  } else {
    auto [dir, phrase] = findGame(m);
    st.game = dir;
    found = phrase;
  }
  findLaunchers();
  if (!launchers.empty()) show(screenDone);
}

// The folders and the built revision would be gone at the next start without a word.
void App::save() {
  state out = st;
  out.root = storedPath(portableDir(), st.root);
  out.game = storedPath(portableDir(), st.game);
  auto r = writeState(stPath, out);
  if (r) return;
  note("saving %s: %s", stPath.c_str(), r.error().text.c_str());
  std::lock_guard lock(mu);
  msg = format(tr("Could not save your settings: %s"), r.error().text.c_str());
}

const builtRevision* App::goBackTarget() const { return games ? previousBuilt(st, commit) : nullptr; }

std::string App::goBackLabel(const builtRevision& b) const {
  std::string name = b.tag.empty() ? b.revision.substr(0, 12) : b.tag;
  return format(tr("Go back to %s"), bounded(name).c_str());
}
