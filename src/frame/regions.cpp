// The regions file's text, built from what a frame placed and registered (frame/regions.h).
#include "frame/regions.h"

#include "base/text.h"

std::string_view screenName(screen s) {
  // In the enum's order.
  static constexpr std::string_view names[] = {"start", "work", "done", "fail", "choose", "pick", "remove", "putback"};
  return unsigned(s) < std::size(names) ? names[s] : "unknown";
}

namespace {

// One line per entry: a label never breaks the line it ends.
void addLine(std::string& out, const char* kind, const region& r, bool on, std::string_view label) {
  size_t from = out.size();
  out += format("%s %d %d %d %d %s %.*s\n", kind, r.x0, r.y0, r.x1, r.y1, on ? "on" : "off", int(label.size()),
                label.data());
  for (size_t i = from; i + 1 < out.size(); i++)
    if (out[i] == '\n' || out[i] == '\r') out[i] = ' ';
}

}  // namespace

std::string regionsText(screen s, std::span<const ui::kit::placedText> placed, std::span<const hit> hits) {
  std::string out = format("screen %s\n", screenName(s).data());
  for (auto& t : placed)
    if (t.button) addLine(out, "button", *t.button, t.on, t.s);
  for (auto& h : hits) {
    const ui::kit::placedText* inside = nullptr;
    bool isButton = false;
    for (auto& t : placed) {
      if (t.button && *t.button == h.r) isButton = true;
      if (!t.button && !inside && h.r.contains(int(t.x), int(t.y))) inside = &t;
    }
    if (!isButton) addLine(out, "area", h.r, true, inside ? std::string_view(inside->s) : std::string_view{});
  }
  return out;
}

std::string regionsFile(std::string_view text, uint64_t frame, bool shown) {
  size_t at = text.find('\n') + 1;  // after the screen's line
  return std::string(text.substr(0, at)) +
         format("frame %llu %s\n", static_cast<unsigned long long>(frame), shown ? "shown" : "drawing") +
         std::string(text.substr(at));
}
