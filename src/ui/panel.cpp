// The output panel of the work and fail screens: one colour, one place for the rows, so the
// two screens show a build's output alike. It ends higher while a notice shows.
#include "app/app.h"
#include "ui/labels.h"

static constexpr colour panelColour = rgb(0x0a0c11);

void App::outputPanel(cairo_t* dst, double top, std::span<const std::string_view> rows) {
  double bottom = panelBottom(!msg.empty());
  round(dst, 36, top, 828, bottom - top, 8, panelColour);
  size_t shown = outputRows(top, rows.size(), bottom);
  for (size_t i = 0; i < shown; i++) text(dst, fit(rows[i], 12, fontMono, 796), 52, outputRowY(top, i), 12, fontMono, dim);
}
