// The work screen: the current step, the progress bar with its sweep, the elapsed time and,
// on request, the newest output rows. Painted from the frame's copy of the build's view,
// one snapshot of what the build task wrote; it shapes at most 14 rows however long the
// output grows.
#include <algorithm>
#include <chrono>

#include "ui/screens.h"
#include "base/lang.h"
#include "base/text.h"
#include "ui/labels.h"

void drawWork(ui::kit& kit, cairo_t* dst, App& a, const buildCalls& calls) {
  kit.text(dst,
           kit.fit(a.removing ? tr("Removing the build") : tr("Building your corvane"), 24, fontBold, contentWidth),
           margin, 120, 24, fontBold, ink);
  kit.text(dst,
           kit.fit(stepLine(a.shown.step, a.shown.steps, bounded(a.shown.stepText)), 16, fontRegular, contentWidth),
           margin, 162, 16, fontRegular, ink);

  double bw = progress(a.shown.step, a.shown.steps) * contentWidth;
  kit.round(dst, margin, 196, contentWidth, 14, 7, panel);
  kit.round(dst, margin, 196, bw, 14, 7, a.accent);
  kit.round(dst, sweepX(a.frame - a.sweepFrom, bw), 196, std::min(60.0, bw), 14, 7, lighten(a.accent, 50));

  auto since = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - a.shown.start);
  kit.text(dst, kit.fit(elapsedLine(since.count()), 14, fontRegular, contentWidth), margin, 222, 14, fontRegular, dim);
  // A setup that prints nothing for long looks hung; this says it is not (yet).
  if (a.shown.pid != 0) {
    auto quiet = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - a.shown.lastOut);
    // Its own row under the elapsed time, clear of the output panel; no language fits both
    // sentences on one row.
    if (quiet >= a.stallAfter)
      kit.text(dst, kit.fit(stallLine(quiet.count()).shown, 13, fontRegular, contentWidth), margin, 240, 13,
               fontRegular, dim);
  }

  if (a.details) {
    auto rows = lastLines(a.shown.lines, 14);  // the copy is scrolled already
    size_t from = static_cast<size_t>(rows.data() - a.shown.lines.data());
    std::vector<size_t> at(rows.size());
    for (size_t i = 0; i < at.size(); i++) at[i] = from + i;
    outputPanel(kit, dst, a, 256, std::vector<std::string_view>(rows.begin(), rows.end()), at);
  }
  kit.button(dst, margin, 518, 160, 40, a.details ? tr("Hide details") : tr("Show details"), false, true,
             [&a] { a.details = !a.details; });
  // A removal is not stopped halfway: a folder half gone is worth nothing.
  if (!a.removing) kit.button(dst, 704, 518, 160, 40, tr("Cancel"), false, true, [&calls] { calls.cancel(); });
}
