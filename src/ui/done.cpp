// The done screen: one play button per launcher, shortcuts, the build folder, the way back
// to build again, Steam where it is installed and, where a project is built at a release, the
// way back to the one built before. It reads what the last build or the launcher search left;
// nothing here limits the number of launchers.
#include <algorithm>

#include "app/app.h"
#include "base/lang.h"
#include "base/text.h"
#include "ui/labels.h"

void App::goBack() {
  if (auto* back = goBackTarget()) {
    commit = back->revision;
    build();
  }
}

void App::drawDone(cairo_t* dst) {
  text(dst, fit(tr("Ready to play"), 24, fontBold, 828), 36, 120, 24, fontBold, ink);
  text(dst, fit(format(tr("Built in %s"), repoDir().c_str()), 14, fontRegular, 828), 36, 156, 14, fontRegular, dim);
  if (std::string disk = diskLine(); !disk.empty()) text(dst, fit(disk, 13, fontRegular, 828), 36, 176, 13, fontRegular, dim);
  // A long file name is shortened to stay inside its button.
  for (size_t i = 0; i < launchers.size(); i++)
    button(dst, 36, 196 + 72 * double(i), 420, 58, fit(playLabel(launchers[i]), 18, fontBold, 396), true, true,
           [this, p = launchers[i]] { play(p); }, role::primary);
  button(dst, 614, 196, 250, 42, tr("Add shortcuts to the desktop"), false, true, [this] { desktop(); });
  button(dst, 614, 250, 250, 42, tr("Open the build folder"), false, true, [this] { openOutside(repoDir()); });
  button(dst, 614, 304, 250, 42, rebuildLabel(st.built, commit), false, true, [this] { show(screenStart); });
  // The column grows downwards: Steam only where an account was found (disabled while its
  // files are being written), the way back only where an earlier release was built.
  double y = 358;
  if (!steamHomes.empty()) {
    button(dst, 614, y, 250, 42, tr("Add to Steam"), false, !steamBusy, [this] { addSteam(); });
    y += 54;
  }
  if (auto* back = goBackTarget()) {
    button(dst, 614, y, 250, 42, goBackLabel(*back), false, true, [this] { goBack(); });
    y += 54;
  }
  y = std::max(y, 412.0);  // Remove keeps its place unless both come before it
  button(dst, 614, y, 250, 42, tr("Remove this build\u2026"), false, true, [this] { askRemove(); });
  // Under the right column's buttons; the hint beside it then keeps to the left of it.
  bool saves = savesRow(dst, 614, y + 50, 250) > 0;
  // A fifth play button takes the hint's place; the hint would be painted across its label.
  if (launchers.size() < 5) {
    auto hint = wrap(tr("In the game: F11 is fullscreen, F12 changes the scaling."), 14, fontRegular, saves ? 560 : 828);
    for (size_t i = 0; i < hint.size() && i < 2; i++) text(dst, hint[i], 36, 506 + 18 * double(i), 14, fontRegular, dim);
  }
}
