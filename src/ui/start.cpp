// The start screen: where the game was found, where the build goes, the project's note and
// the one big button. It changes nothing itself; only its buttons' actions do. The game
// folder is asked afresh every frame, so files copied in while it shows count at once.
#include "app/app.h"
#include "base/lang.h"
#include "base/text.h"
#include "locate/game.h"

void App::drawStart(cairo_t* dst) {
  card(dst, 120, 120, tr("YOUR GAME"));
  if (isGame(m, st.game)) {
    dot(dst, 62, 167, good);
    text(dst, fit(found, 17, fontBold, 582), 76, 156, 17, fontBold, ink);
    text(dst, fit(st.game, 13, fontMono, 600), 56, 190, 13, fontMono, dim);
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
  text(dst, fit(tr("The build stays here; your game folder is not changed."), 14, fontRegular, 602), 56, 320, 14,
       fontRegular, dim);
  button(dst, 674, 288, 170, 40, tr("Change\u2026"), false, true, [this] { chooseRoot(); });

  auto note = wrap(bounded(perOS(m.note)), 15, fontRegular, 828);
  for (size_t i = 0; i < note.size(); i++) text(dst, note[i], 36, 376 + 22 * double(i), 15, fontRegular, dim);
  text(dst, fit(tr("Nothing from the game is downloaded or shared."), 13, fontRegular, 582), 36, 506, 13, fontRegular, dim);

  bool ready = isGame(m, st.game);
  if (!m.choices.empty())
    button(dst, 634, 478, 230, 54, tr("Choose what to build"), true, ready, [this] { show(screenChoose); },
           role::primary);
  else
    button(dst, 634, 478, 230, 54, tr("Build my corvane"), true, ready, [this] { build(); }, role::primary);
}
