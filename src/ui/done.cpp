// The done screen: one play button per launcher, shortcuts, the build folder, the way back
// to build again, Steam where it is installed and, where a project is built at a release, the
// way back to the one built before. It reads what the last build or the launcher search left;
// nothing here limits the number of launchers.
#include <algorithm>

#include "ui/screens.h"
#include "base/lang.h"
#include "base/text.h"
#include "ui/labels.h"

void goBack(App& a, const buildCalls& calls) {
  if (auto* back = a.goBackTarget()) {
    a.commit = back->revision;
    calls.build();
  }
}

void drawDone(ui::kit& kit, cairo_t* dst, App& a, const buildCalls& calls) {
  kit.text(dst, kit.fit(tr("Ready to play"), 24, fontBold, contentWidth), margin, 120, 24, fontBold, ink);
  kit.text(dst, kit.fit(format(tr("Built in %s"), a.repoDir().c_str()), 14, fontRegular, contentWidth), margin, 156, 14,
           fontRegular, dim);
  if (std::string disk = diskLine(a.buildBytes, a.freeBytes, !a.st.built.empty()); !disk.empty())
    kit.text(dst, kit.fit(disk, 13, fontRegular, contentWidth), margin, 176, 13, fontRegular, dim);
  // A long file name is shortened to stay inside its button.
  for (size_t i = 0; i < a.launchers.size(); i++)
    kit.button(
        dst, margin, 196 + 72 * double(i), 420, 58, kit.fit(playLabel(a.launchers[i]), 18, fontBold, 396), true, true,
        [&a, p = a.launchers[i]] { a.play(p); }, role::primary);
  kit.button(dst, 614, 196, 250, 42, tr("Add shortcuts to the desktop"), false, true, [&a] { a.desktop(); });
  kit.button(dst, 614, 250, 250, 42, tr("Open the build folder"), false, true, [&a] { a.openOutside(a.repoDir()); });
  kit.button(dst, 614, 304, 250, 42, rebuildLabel(a.st.built, a.commit), false, true, [&a] { a.show(screenStart); });
  // The column grows downwards: Steam only where an account was found (disabled while its
  // files are being written), the way back only where an earlier release was built.
  double y = 358;
  if (!a.steamHomes.empty()) {
    kit.button(dst, 614, y, 250, 42, tr("Add to Steam"), false, !a.steamBusy, [&a] { a.addSteam(); });
    y += 54;
  }
  if (auto* back = a.goBackTarget()) {
    kit.button(dst, 614, y, 250, 42, a.goBackLabel(*back), false, true, [&a, &calls] { goBack(a, calls); });
    y += 54;
  }
  y = std::max(y, 412.0);  // Remove keeps its place unless both come before it
  kit.button(dst, 614, y, 250, 42, tr("Remove this build\u2026"), false, true, [&calls] { calls.askRemove(); });
  // Under the right column's buttons; the hint beside it then keeps to the left of it.
  bool saves = savesRow(kit, dst, a, 614, y + 50, 250) > 0;
  // A fifth play button takes the hint's place; the hint would be painted across its label.
  if (a.launchers.size() < 5) {
    auto hint = kit.wrap(tr("In the game: F11 is fullscreen, F12 changes the scaling."), 14, fontRegular,
                         saves ? 560 : contentWidth);
    for (size_t i = 0; i < hint.size() && i < 2; i++)
      kit.text(dst, hint[i], margin, 506 + 18 * double(i), 14, fontRegular, dim);
  }
}
