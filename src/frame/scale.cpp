// The desktop's scale factor from its hints. A value outside 0.5-4 or not a plain number is
// a mistake somewhere, never a reason for a window of a few pixels or of many screens: the
// next hint is asked instead.
#include "frame/scale.h"

#include <charconv>
#include <cmath>

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

double number(std::string_view s) {
  s = trim(s);
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return 0;
  return v;
}

double usable(double k) { return k >= 0.5 && k <= 4 ? k : 0; }

}  // namespace

double xftDpi(std::string_view resources) {
  // One "name:\tvalue" a line; the last line that names it wins, as in the resource database.
  double dpi = 0;
  while (!resources.empty()) {
    size_t nl = resources.find('\n');
    std::string_view line = resources.substr(0, nl);
    resources = nl == std::string_view::npos ? std::string_view{} : resources.substr(nl + 1);
    size_t colon = line.find(':');
    if (colon != std::string_view::npos && trim(line.substr(0, colon)) == "Xft.dpi")
      dpi = number(line.substr(colon + 1));
  }
  return dpi;
}

double desktopScale(const desktopHints& h) {
  for (auto v : {h.gdkScale, h.qtScale})
    if (double k = usable(number(v))) return k;
  if (double k = usable(xftDpi(h.resources) / 96)) return k;
  // A monitor's DPI from its physical size is rough (a 24-inch screen says 92): quarter steps.
  if (double k = usable(std::round(h.dpi / 96 * 4) / 4)) return k;
  return 1;
}
