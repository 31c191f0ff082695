// The game picker: a row of platform tabs and a grid of one button per project, with a dot
// on those built before. The tabs and the filter are worked out afresh every frame; the
// picker stays on screen while a picked project's manifest is fetched.
#include "app/app.h"
#include "base/lang.h"
#include "catalog/entry.h"
#include "ui/labels.h"

void App::drawPick(cairo_t* dst) {
  if (!games) return;
  std::vector<std::string> tabs{""};
  for (auto& p : platforms(*games)) tabs.push_back(p);
  double x = 36;
  for (auto& p : tabs) {
    std::string label = p.empty() ? std::string(tr("All games")) : p;
    double w = width(label, 15, fontRegular) + 28;
    button(dst, x, 110, w, 32, label, p == plat, true, [this, p] { plat = p; });
    x += w + 8;
  }
  size_t n = 0;
  for (size_t i = 0; i < games->size(); i++) {
    const entry& e = (*games)[i];
    if (!plat.empty() && e.platform != plat) continue;
    auto [cx, cy] = pickCell(n);
    // The first game is where the focus starts; type-ahead matches the whole title.
    button(dst, cx, cy, 268, 32, fit(e.title, 15, fontRegular, 228), false, true, [this, e] { pick(e); },
           n == 0 ? role::primary : role::plain);
    nextHits.back().name = e.title;
    if (i < isBuilt.size() && isBuilt[i]) dot(dst, cx + 14, cy + 16, good);
    n++;
  }
}
