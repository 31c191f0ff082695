// App's folder choices: the dialog runs aside so the window keeps drawing, and its answer
// reaches the frame thread only as the work's result; the work touches nothing else.
#include "app/app.h"
#include "base/lang.h"
#include "base/text.h"
#include "locate/folder.h"
#include "locate/game.h"

void App::pickFolder(std::string title, std::function<void(std::string)> then, osStyle style) {
  auto dialog = folderDialog(title, style);
  if (!dialog) return;
  // No thread to spare: the press simply has no effect, as when no dialog exists.
  // Where no dialog opens at all, Windows' player is told (elsewhere nothing is shown).
  const bool win = style == osStyle::windows;
  auto ask = [d = std::move(*dialog), win, title = std::move(title)] {
    std::optional<std::string> path = askFolder(d, win);
    if (!path) path = shellFolderPicker(title);
    return path;
  };
  auto answered = [this, win, then = std::move(then)](const std::optional<std::string>& path) {
    if (!path && win) msg = tr("The folder dialog could not be opened.");
    if (path && !path->empty()) then(*path);
  };
  runAside(aside, std::move(ask), std::move(answered), nullptr);
}

void App::chooseGame() {
  pickFolder(format(tr("The folder %s is installed in"), m.game.name.c_str()), [this](std::string path) {
    if (isGame(m, path)) {
      st.game = std::move(path);
      found = tr("Chosen by you");
      msg.clear();
    } else {
      msg = format(tr("That folder has no %s. Pick the one the game is installed in."), filesText(m).c_str());
    }
  });
}

void App::chooseRoot(osStyle style) {
  pickFolder(
      tr("Where to build it"),
      [this](std::string path) {
        st.root = std::move(path);
        findLaunchers();
      },
      style);
}
