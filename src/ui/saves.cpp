// The saves' row of the start and done screens (the newest copy, Open, Put back…) and the
// screen that asks once before a copy is put back. Both only read what the survey found.
#include <cmath>

#include "ui/screens.h"
#include "base/fs.h"
#include "base/lang.h"
#include "base/text.h"
#include "pipeline/saves.h"

double savesRow(ui::kit& kit, cairo_t* dst, App& a, double x, double y, double w) {
  if (a.copies.empty()) return 0;
  std::string date = copyDate(a.copies.back());
  kit.text(dst, kit.fit(format(tr("Your saves: copy of %s"), date.c_str()), 13, fontRegular, w), x, y, 13, fontRegular,
           dim);
  double open = std::round((w - 8) * 0.4);  // Put back… is the longer label in every language
  std::string folder = joinPath(backupsDir(a.st.root, a.m.name()), a.copies.back());
  kit.button(dst, x, y + 20, open, 32, tr("Open"), false, true, [&a, folder] { a.openOutside(folder); });
  kit.button(dst, x + open + 8, y + 20, w - 8 - open, 32, tr("Put back\u2026"), false, true, [&a] {
    a.putBackFrom = a.scr;
    a.show(screenPutBack);
  });
  return 52;
}

void drawPutBack(ui::kit& kit, cairo_t* dst, App& a, const buildCalls& calls) {
  kit.text(dst, kit.fit(tr("Put back your saves"), 24, fontBold, contentWidth), margin, 116, 24, fontBold, ink);
  std::string date = a.copies.empty() ? std::string() : copyDate(a.copies.back());
  auto ask =
      kit.wrap(format(tr("Put back the saves of %s? The saves there now are kept as a copy first."), date.c_str()), 15,
               fontRegular, contentWidth);
  for (size_t i = 0; i < ask.size() && i < 4; i++)
    kit.text(dst, ask[i], margin, 160 + 22 * double(i), 15, fontRegular, ink);
  kit.button(
      dst, margin, 518, 160, 40, tr("Back"), false, true, [&a] { a.show(a.putBackFrom); }, role::back);
  kit.button(
      dst, 664, 518, 200, 40, tr("Put back"), true, !a.copies.empty(), [&calls] { calls.putBack(); }, role::primary);
}
