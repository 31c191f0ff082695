// The choose screen: one card per optional part with its tick box, then tr("Back"), the select
// switch and the build button. Ticks live in the state's picked list in memory; only a
// build saves them. Cards register their own regions, before the buttons.
#include <algorithm>
#include <cmath>

#include <numbers>

#include "ui/screens.h"
#include "base/lang.h"
#include "base/text.h"
#include "ui/labels.h"

void tickMark(cairo_t* dst, double k, double bx, double by) {
  cairo_save(dst);
  cairo_set_source_rgb(dst, 1, 1, 1);
  cairo_set_line_width(dst, 2.5 * k);
  cairo_move_to(dst, (bx + 5) * k, (by + 11) * k);
  cairo_line_to(dst, (bx + 10) * k, (by + 16) * k);
  cairo_stroke(dst);
  cairo_move_to(dst, (bx + 10) * k, (by + 16) * k);
  cairo_line_to(dst, (bx + 17) * k, (by + 6) * k);
  cairo_stroke(dst);
  // Two butt-ended strokes leave a notch where they meet; a disc as wide as the line fills it.
  cairo_arc(dst, (bx + 10) * k, (by + 16) * k, 1.25 * k, 0, 2 * std::numbers::pi);
  cairo_fill(dst);
  cairo_restore(dst);
}

void drawChoose(ui::kit& kit, cairo_t* dst, App& a, const buildCalls& calls) {
  kit.text(dst, tr("What to build"), margin, 116, 24, fontBold, ink);
  kit.text(dst,
           kit.fit(tr("Tick what you want. Each downloads its own toolchain the first time, so fewer is faster."), 14,
                   fontRegular, contentWidth),
           margin, 150, 14, fontRegular, dim);
  for (size_t i = 0; i < a.m.choices.size(); i++) {
    const choice& c = a.m.choices[i];
    auto [x, y] = choiceCell(i);
    region r{int(std::trunc(x)), int(std::trunc(y)), int(std::trunc(x + 266)), int(std::trunc(y + 56))};
    colour fill = panel;
    if (kit.under(r)) fill = lighten(panel, 12);
    kit.round(dst, x, y, 266, 56, 8, fill);
    bool on = a.st.picked && std::ranges::find(*a.st.picked, c.id) != a.st.picked->end();
    double bx = x + 14, by = y + 17;
    kit.round(dst, bx, by, 22, 22, 5, on ? a.accent : edge);
    if (on) tickMark(dst, kit.k, bx, by);
    kit.text(dst, kit.fit(bounded(c.label), 16, fontBold, 206), x + 48, c.note.empty() ? y + 18 : y + 10, 16, fontBold,
             ink);
    if (!c.note.empty())
      kit.text(dst, kit.fit(bounded(c.note), 12, fontRegular, 206), x + 48, y + 32, 12, fontRegular, dim);
    kit.area(r, [&a, id = c.id] { toggle(a.st, id); });
  }
  size_t n = a.m.picked(a.st.picked).size();
  kit.button(
      dst, margin, 518, 160, 40, tr("Back"), false, true, [&a] { a.show(screenStart); }, role::back);
  bool all = n == a.m.choices.size();
  kit.button(dst, 208, 518, 160, 40, selectLabel(n, a.m.choices.size()), false, true, [&a, all] {
    a.st.picked.reset();
    if (!all) {
      a.st.picked.emplace();
      for (auto& c : a.m.choices) a.st.picked->push_back(c.id);
    }
  });
  kit.button(
      dst, 664, 510, 200, 54, buildLabel(n), true, n > 0, [&calls] { calls.build(); }, role::primary);
}

void toggle(state& st, const std::string& id) {
  if (!st.picked) st.picked.emplace();
  auto& p = *st.picked;
  if (auto it = std::ranges::find(p, id); it != p.end())
    p.erase(it);
  else
    p.push_back(id);
}
