// The remove screen: what removing the build takes, each with its size, once measured aside;
// the saves and their copies only when the box is ticked. It removes nothing itself: the
// Remove button hands the list shown to the removal.
#include <cmath>

#include "ui/screens.h"
#include "base/lang.h"
#include "base/text.h"
#include "pipeline/remove.h"
#include "ui/labels.h"

void drawRemove(ui::kit& kit, cairo_t* dst, App& a, const buildCalls& calls) {
  kit.text(dst, kit.fit(tr("Remove this build"), 24, fontBold, contentWidth), margin, 116, 24, fontBold, ink);
  if (!a.going) {
    kit.text(dst, kit.fit(tr("Measuring what it takes\u2026"), 14, fontRegular, contentWidth), margin, 150, 14,
             fontRegular, dim);
  } else {
    std::vector<const App::goingRow*> rows;
    int64_t total = 0;
    for (const App::goingRow& r : *a.going)
      if (!r.save || a.alsoSaves) rows.push_back(&r), total += r.bytes;
    kit.text(dst, kit.fit(format(tr("These go, %s in all:"), sizeText(total).c_str()), 14, fontRegular, contentWidth),
             margin, 150, 14, fontRegular, dim);
    const size_t most = 5;
    for (size_t i = 0; i < rows.size() && i < most; i++) {
      double y = 182 + 42 * double(i);
      kit.text(dst, kit.fit(rows[i]->what, 15, fontBold, 640), margin, y, 15, fontBold, ink);
      kit.text(dst, kit.fit(sizeText(rows[i]->bytes), 15, fontRegular, 170), 694, y, 15, fontRegular, ink);
      kit.text(dst, kit.fit(rows[i]->path, 12, fontMono, contentWidth), margin, y + 20, 12, fontMono, dim);
    }
    if (rows.size() > most)
      kit.text(dst,
               kit.fit(format(trn("and %zu more", "and %zu more", rows.size() - most), rows.size() - most), 14,
                       fontRegular, contentWidth),
               margin, 182 + 42 * double(most), 14, fontRegular, dim);
  }
  // The tick box and its label are one click region.
  double bx = margin, by = 446;  // clear of the notice's row above the buttons
  kit.round(dst, bx, by, 22, 22, 5, a.alsoSaves ? a.accent : edge);
  if (a.alsoSaves) tickMark(dst, kit.k, bx, by);
  std::string label = kit.fit(tr("Also remove the saves and their copies"), 15, fontRegular, 560);
  kit.text(dst, label, 68, by + 2, 15, fontRegular, ink);
  double w = 32 + kit.width(label, 15, fontRegular);
  region r{int(bx), int(by), int(std::ceil(bx + w)), int(by + 22)};
  kit.area(r, [&a] { a.alsoSaves = !a.alsoSaves; });

  kit.button(
      dst, margin, 518, 160, 40, tr("Back"), false, true,
      [&a] { a.show(a.st.built.empty() ? screenStart : screenDone); }, role::back);
  kit.button(
      dst, 664, 518, 200, 40, tr("Remove"), true, a.going.has_value(), [&calls] { calls.remove(); }, role::primary);
}
