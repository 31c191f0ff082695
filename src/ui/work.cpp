// The work screen: the current step, the progress bar with its sweep, the elapsed time and,
// on request, the newest output rows. Painted under mu, so it shows one snapshot of what
// the build task wrote; it shapes at most 14 rows however long the output grows.
#include <algorithm>
#include <chrono>

#include "app/app.h"
#include "base/lang.h"
#include "base/text.h"
#include "ui/labels.h"

void App::drawWork(cairo_t* dst) {
  text(dst, fit(removing ? tr("Removing the build") : tr("Building your corvane"), 24, fontBold, 828), 36, 120, 24, fontBold, ink);
  text(dst, fit(stepLine(step, steps, bounded(stepText)), 16, fontRegular, 828), 36, 162, 16, fontRegular, ink);

  double bw = progress(step, steps) * 828;
  round(dst, 36, 196, 828, 14, 7, panel);
  round(dst, 36, 196, bw, 14, 7, accent);
  round(dst, sweepX(frame - sweepFrom, bw), 196, std::min(60.0, bw), 14, 7, lighten(accent, 50));

  auto since = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - start);
  text(dst, fit(elapsedLine(since.count()), 14, fontRegular, 828), 36, 222, 14, fontRegular, dim);
  // A setup that prints nothing for long looks hung; this says it is not (yet).
  if (pid != 0) {
    auto quiet = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - lastOut);
    // Its own row under the elapsed time, clear of the output panel; no language fits both
    // sentences on one row.
    if (quiet >= stallAfter)
      text(dst, fit(stallLine(quiet.count()).shown, 13, fontRegular, 828), 36, 240, 13, fontRegular, dim);
  }

  if (details) {
    auto rows = lastLines(lines, 14, outputScroll);
    size_t from = static_cast<size_t>(rows.data() - lines.data());
    std::vector<size_t> at(rows.size());
    for (size_t i = 0; i < at.size(); i++) at[i] = from + i;
    outputPanel(dst, 256, std::vector<std::string_view>(rows.begin(), rows.end()), at);
  }
  button(dst, 36, 518, 160, 40, details ? tr("Hide details") : tr("Show details"), false, true, [this] { details = !details; });
  // A removal is not stopped halfway: a folder half gone is worth nothing.
  if (!removing) button(dst, 704, 518, 160, 40, tr("Cancel"), false, true, [this] { cancel(); });
}
