// The start screen: where the game was found, where the build goes, the project's note and
// the one big button. It changes nothing itself; only its buttons' actions do. The game
// folder is asked afresh every frame, so files copied in while it shows count at once; the
// known-copy verdict and the build folder's refusal are shown where they apply.
#include "ui/screens.h"
#include "base/lang.h"
#include "base/text.h"
#include "locate/game.h"
#include "locate/pathrules.h"
#include "ui/labels.h"

void drawStart(ui::kit& kit, cairo_t* dst, App& a, const buildCalls& calls) {
  kit.card(dst, 120, 120, tr("YOUR GAME"));
  if (isGame(a.m, a.st.game)) {
    kit.dot(dst, 62, 167, good);
    kit.text(dst, kit.fit(a.found, 17, fontBold, 582), 76, 156, 17, fontBold, ink);
    kit.text(dst, kit.fit(a.st.game, 13, fontMono, 600), 56, 190, 13, fontMono, dim);
    copyRow(kit, dst, a);
  } else {
    kit.dot(dst, 62, 167, warn);
    kit.text(dst, kit.fit(format(tr("%s was not found yet"), bounded(a.m.game.name).c_str()), 17, fontBold, 582), 76,
             156, 17, fontBold, ink);
    // Wrapped short of the button: a long list of files would otherwise run under it unseen.
    auto hint =
        kit.wrap(format(tr("Choose the folder it is installed in: the one with %s."), bounded(filesText(a.m)).c_str()),
                 14, fontRegular, 600);
    for (size_t i = 0; i < hint.size(); i++) kit.text(dst, hint[i], 56, 190 + 20 * double(i), 14, fontRegular, dim);
  }
  kit.button(dst, 674, 162, 170, 40, tr("Choose folder\u2026"), false, true, [&a] { a.chooseGame(); });

  kit.card(dst, 256, 100, tr("WHERE TO BUILD IT"));
  kit.text(dst, kit.fit(a.repoDir(), 13, fontMono, 600), 56, 296, 13, fontMono, ink);
  std::string refused = folderRefusal(a.m.paths, a.repoDir());
  if (refused.empty()) {
    kit.text(dst, kit.fit(tr("The build stays here; your game folder is not changed."), 14, fontRegular, 602), 56, 320,
             14, fontRegular, dim);
    if (std::string disk = diskLine(a.buildBytes, a.freeBytes, !a.st.built.empty()); !disk.empty())
      kit.text(dst, kit.fit(disk, 13, fontRegular, 602), 56, 338, 13, fontRegular, dim);
  } else {
    // Two lines fit above the card's foot, short of the button beside them.
    auto lines = kit.wrap(refused, 14, fontRegular, 602);
    for (size_t i = 0; i < lines.size() && i < 2; i++)
      kit.text(dst, lines[i], 56, 318 + 18 * double(i), 14, fontRegular, warn);
  }
  kit.button(dst, 674, 288, 170, 40, tr("Change\u2026"), false, true, [&a] { a.chooseRoot(); });

  // Once built (or with copies of the saves), the note makes room for the column beside it.
  bool built = !a.st.built.empty();
  bool saves = savesRow(kit, dst, a, 634, 366, 230) > 0;
  if (built)
    kit.button(dst, 634, 424, 230, 40, tr("Remove this build\u2026"), false, true, [&calls] { calls.askRemove(); });
  auto note = kit.wrap(bounded(perOS(a.m.note)), 15, fontRegular, built || saves ? 582 : contentWidth);
  for (size_t i = 0; i < note.size(); i++) kit.text(dst, note[i], margin, 376 + 22 * double(i), 15, fontRegular, dim);
  bool ready = isGame(a.m, a.st.game) && refused.empty();
  // Beside the big button, the way back to the release built before; the line below the
  // note then wraps short of it.
  const builtRevision* back = a.goBackTarget();
  if (back) kit.button(dst, 404, 484, 210, 42, a.goBackLabel(*back), false, ready, [&a, &calls] { goBack(a, calls); });
  auto nothing = kit.wrap(tr("Nothing from the game is downloaded or shared."), 13, fontRegular, back ? 350 : 582);
  for (size_t i = 0; i < nothing.size(); i++)
    kit.text(dst, nothing[i], margin, 506 - 18 * double(nothing.size() - 1 - i), 13, fontRegular, dim);

  if (!a.m.choices.empty())
    kit.button(
        dst, 634, 478, 230, 54, tr("Choose what to build"), true, ready, [&a] { a.show(screenChoose); }, role::primary);
  else
    kit.button(
        dst, 634, 478, 230, 54, a.copy == App::copyIs::unknown ? tr("Build anyway") : tr("Build my corvane"), true,
        ready, [&calls] { calls.build(); }, role::primary);
}

// Below the game folder's path, where the button above ends: the known copy's name, why the
// copy is not one the project knows, or how far the check has come for large files.
void copyRow(ui::kit& kit, cairo_t* dst, const App& a) {
  if (a.m.game.known.empty() || a.copyFor != a.st.game) return;
  constexpr int64_t large = 16 << 20;  // read in well under a second: no line flickers by
  if (a.copy == App::copyIs::checking && a.shown.copyTotal >= large) {
    int pct = int(a.shown.copyDone * 100 / a.shown.copyTotal);
    kit.text(dst, kit.fit(format(tr("Checking your copy of the game: %d%%"), pct), 13, fontRegular, 788), 56, 212, 13,
             fontRegular, dim);
  } else if (a.copy == App::copyIs::known) {
    kit.text(dst, kit.fit(a.copyText, 13, fontBold, 788), 56, 212, 13, fontBold, good);
  } else if (a.copy == App::copyIs::unknown) {
    // One line at 13 where it fits; else two at 12, which still end above the card's foot.
    double size = 13;
    auto lines = kit.wrap(a.copyText, size, fontRegular, 788);
    if (lines.size() > 1) size = 12, lines = kit.wrap(a.copyText, size, fontRegular, 788);
    for (size_t i = 0; i < lines.size() && i < 2; i++)
      kit.text(dst, lines[i], 56, 210 + 15 * double(i), size, fontRegular, warn);
  }
}
