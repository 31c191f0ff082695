// The fail screen: why the build stopped, the last lines of its output that hold text, and
// the ways on: back, the build log, try again. A long reason pushes the output panel down;
// rows that no longer fit are not painted, so the newest of the tail drop first (the reason
// above already says what broke).
#include "ui/screens.h"
#include "base/lang.h"
#include "base/text.h"
#include "ui/labels.h"

void drawFail(ui::kit& kit, cairo_t* dst, App& a, const buildCalls& calls) {
  kit.text(dst, kit.fit(tr("The build stopped"), 24, fontBold, contentWidth), margin, 120, 24, fontBold, bad);
  auto why = kit.wrap(bounded(a.shown.reason), 16, fontRegular, contentWidth);
  for (size_t i = 0; i < why.size(); i++) kit.text(dst, why[i], margin, 160 + 24 * double(i), 16, fontRegular, ink);

  double top = failTop(why.size());
  std::vector<size_t> at;
  auto tail = failTail(a.shown.lines, 0, &at);  // the copy is scrolled already
  // The first error above the tail, with where the log has it: it is often far above the end.
  size_t skip = 0;
  if (a.shown.errorAt > 0) {
    skip = 3;
    outputPanel(kit, dst, a, top, tail, at, skip);
    std::string where = format(tr("The first error, line %lld of the log:"), static_cast<long long>(a.shown.errorAt));
    kit.text(dst, kit.fit(where, 12, fontRegular, 796), 52, outputRowY(top, 0), 12, fontRegular, dim);
    kit.text(dst, kit.clip(bounded(a.shown.errorText), 12, fontMono, 796), 52, outputRowY(top, 1), 12, fontMono, bad);
  } else {
    outputPanel(kit, dst, a, top, tail, at);
  }

  kit.button(
      dst, margin, 518, 160, 40, tr("Back"), false, true, [&a] { a.show(screenStart); }, role::back);
  kit.button(dst, 208, 518, 160, 40, tr("Open the log"), false, !a.logPath.empty(), [&a] { a.openOutside(a.logPath); });
  // Between the buttons, where it fits.
  std::string_view hint = tr("Ctrl+C copies the output for a report.");
  if (kit.width(hint, 13, fontRegular) <= 280) kit.text(dst, hint, 378, 529, 13, fontRegular, dim);
  kit.button(
      dst, 664, 518, 200, 40, tr("Try again"), true, true, [&calls] { calls.build(); }, role::primary);
}
