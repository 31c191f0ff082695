// The start screen: where the game was found, where the build goes, the project's note and
// the one big button. It changes nothing itself; only its buttons' actions do. The game
// folder is asked afresh every frame, so files copied in while it shows count at once; the
// known-copy verdict and the build folder's refusal are shown where they apply.
#include "app/app.h"
#include "base/lang.h"
#include "base/text.h"
#include "locate/game.h"
#include "locate/pathrules.h"

void App::drawStart(cairo_t* dst) {
  card(dst, 120, 120, tr("YOUR GAME"));
  if (isGame(m, st.game)) {
    dot(dst, 62, 167, good);
    text(dst, fit(found, 17, fontBold, 582), 76, 156, 17, fontBold, ink);
    text(dst, fit(st.game, 13, fontMono, 600), 56, 190, 13, fontMono, dim);
    copyRow(dst);
  } else {
    dot(dst, 62, 167, warn);
    text(dst, fit(format(tr("%s was not found yet"), bounded(m.game.name).c_str()), 17, fontBold, 582), 76, 156, 17,
         fontBold, ink);
    // Wrapped short of the button: a long list of files would otherwise run under it unseen.
    auto hint = wrap(format(tr("Choose the folder it is installed in: the one with %s."), bounded(filesText(m)).c_str()),
                     14, fontRegular, 600);
    for (size_t i = 0; i < hint.size(); i++) text(dst, hint[i], 56, 190 + 20 * double(i), 14, fontRegular, dim);
  }
  button(dst, 674, 162, 170, 40, tr("Choose folder\u2026"), false, true, [this] { chooseGame(); });

  card(dst, 256, 100, tr("WHERE TO BUILD IT"));
  text(dst, fit(repoDir(), 13, fontMono, 600), 56, 296, 13, fontMono, ink);
  std::string refused = folderRefusal(m.paths, repoDir());
  if (refused.empty()) {
    text(dst, fit(tr("The build stays here; your game folder is not changed."), 14, fontRegular, 602), 56, 320, 14,
         fontRegular, dim);
    if (std::string disk = diskLine(); !disk.empty()) text(dst, fit(disk, 13, fontRegular, 602), 56, 338, 13, fontRegular, dim);
  } else {
    // Two lines fit above the card's foot, short of the button beside them.
    auto lines = wrap(refused, 14, fontRegular, 602);
    for (size_t i = 0; i < lines.size() && i < 2; i++) text(dst, lines[i], 56, 318 + 18 * double(i), 14, fontRegular, warn);
  }
  button(dst, 674, 288, 170, 40, tr("Change\u2026"), false, true, [this] { chooseRoot(); });

  // Once built (or with copies of the saves), the note makes room for the column beside it.
  bool built = !st.built.empty();
  bool saves = savesRow(dst, 634, 366, 230) > 0;
  if (built) button(dst, 634, 424, 230, 40, tr("Remove this build\u2026"), false, true, [this] { askRemove(); });
  auto note = wrap(bounded(perOS(m.note)), 15, fontRegular, built || saves ? 582 : 828);
  for (size_t i = 0; i < note.size(); i++) text(dst, note[i], 36, 376 + 22 * double(i), 15, fontRegular, dim);
  bool ready = isGame(m, st.game) && refused.empty();
  // Beside the big button, the way back to the release built before; the line below the
  // note then wraps short of it.
  const builtRevision* back = goBackTarget();
  if (back) button(dst, 404, 484, 210, 42, goBackLabel(*back), false, ready, [this] { goBack(); });
  auto nothing = wrap(tr("Nothing from the game is downloaded or shared."), 13, fontRegular, back ? 350 : 582);
  for (size_t i = 0; i < nothing.size(); i++)
    text(dst, nothing[i], 36, 506 - 18 * double(nothing.size() - 1 - i), 13, fontRegular, dim);

  if (!m.choices.empty())
    button(dst, 634, 478, 230, 54, tr("Choose what to build"), true, ready, [this] { show(screenChoose); },
           role::primary);
  else
    button(dst, 634, 478, 230, 54, copy == copyIs::unknown ? tr("Build anyway") : tr("Build my corvane"), true, ready,
           [this] { build(); }, role::primary);
}

// Below the game folder's path, where the button above ends: the known copy's name, why the
// copy is not one the project knows, or how far the check has come for large files.
void App::copyRow(cairo_t* dst) {
  if (m.game.known.empty() || copyFor != st.game) return;
  constexpr int64_t large = 16 << 20;  // read in well under a second: no line flickers by
  if (copy == copyIs::checking && copyTotal >= large) {
    int pct = int(copyDone * 100 / copyTotal);
    text(dst, fit(format(tr("Checking your copy of the game: %d%%"), pct), 13, fontRegular, 788), 56, 212, 13,
         fontRegular, dim);
  } else if (copy == copyIs::known) {
    text(dst, fit(copyText, 13, fontBold, 788), 56, 212, 13, fontBold, good);
  } else if (copy == copyIs::unknown) {
    // One line at 13 where it fits; else two at 12, which still end above the card's foot.
    double size = 13;
    auto lines = wrap(copyText, size, fontRegular, 788);
    if (lines.size() > 1) size = 12, lines = wrap(copyText, size, fontRegular, 788);
    for (size_t i = 0; i < lines.size() && i < 2; i++)
      text(dst, lines[i], 56, 210 + 15 * double(i), size, fontRegular, warn);
  }
}
