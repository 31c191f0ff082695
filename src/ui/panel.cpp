// The output panel of the work and fail screens: one colour, one place for the rows, so the
// two screens show a build's output alike. A row too long is cut at its end, where the least
// is lost (a compiler's "file:line:" leads); the setup's red and yellow are painted in the
// palette's own, readable on the panel. It ends higher while a notice shows.
#include "ui/screens.h"
#include "ui/labels.h"

static constexpr colour panelColour = rgb(0x0a0c11);

static colour tintColour(term::tint t) {
  switch (t) {
    case term::tint::red:
      return bad;
    case term::tint::yellow:
      return warn;
    default:
      return dim;
  }
}

void outputPanel(ui::kit& kit, cairo_t* dst, const App& a, double top, std::span<const std::string_view> rows,
                 std::span<const size_t> at, size_t skip) {
  double bottom = panelBottom(!a.msg.empty());
  kit.round(dst, margin, top, contentWidth, bottom - top, 8, panelColour);
  size_t fit = outputRows(top, rows.size() + skip, bottom);
  size_t shown = fit > skip ? fit - skip : 0;
  for (size_t i = 0; i < shown; i++) {
    std::string row = kit.clip(rows[i], 12, fontMono, 796);
    double y = outputRowY(top, i + skip);
    const std::vector<term::tintSpan>* ts =
        i < at.size() && at[i] < a.shown.tints.size() ? &a.shown.tints[at[i]] : nullptr;
    // The view may start past the entry's first bytes (never: rows are entries from their
    // start) and the clipped row is a prefix, so the spans apply as they are.
    if (!ts || ts->empty() || rows[i].data() != a.shown.lines[at[i]].data()) {
      kit.text(dst, row, 52, y, 12, fontMono, dim);
      continue;
    }
    double x = 52;
    size_t pos = 0;
    auto paint = [&](size_t to, colour c) {
      to = std::min(to, row.size());
      if (to <= pos) return;
      std::string_view piece(row.data() + pos, to - pos);
      kit.text(dst, piece, x, y, 12, fontMono, c);
      x += kit.width(piece, 12, fontMono);
      pos = to;
    };
    for (const term::tintSpan& t : *ts) {
      paint(t.from, dim);
      paint(t.to, tintColour(t.t));
    }
    paint(row.size(), dim);
  }
}
