// The game picker: a row of platform tabs and a grid of one button per project, with a dot
// on those built before. The tabs and the filter are worked out afresh every frame; the
// picker stays on screen while a picked project's manifest is fetched.
#include "ui/screens.h"
#include "base/lang.h"
#include "catalog/entry.h"
#include "ui/labels.h"

void drawPick(ui::kit& kit, cairo_t* dst, App& a) {
  if (!a.games) return;
  std::vector<std::string> tabs{""};
  for (auto& p : platforms(*a.games)) tabs.push_back(p);
  double x = margin;
  for (auto& p : tabs) {
    std::string label = p.empty() ? std::string(tr("All games")) : p;
    double w = kit.width(label, 15, fontRegular) + 28;
    kit.button(dst, x, 110, w, 32, label, p == a.plat, true, [&a, p] { a.plat = p; });
    x += w + 8;
  }
  size_t n = 0;
  for (size_t i = 0; i < a.games->size(); i++) {
    const entry& e = (*a.games)[i];
    if (!a.plat.empty() && e.platform != a.plat) continue;
    auto [cx, cy] = pickCell(n);
    // The first game is where the focus starts; type-ahead matches the whole title.
    kit.button(
        dst, cx, cy, 268, 32, kit.fit(e.title, 15, fontRegular, 228), false, true, [&a, e] { a.pick(e); },
        n == 0 ? role::primary : role::plain);
    kit.nextHits.back().name = e.title;
    if (i < a.isBuilt.size() && a.isBuilt[i]) kit.dot(dst, cx + 14, cy + 16, good);
    n++;
  }
}
