// The regions file's text, built from what a frame placed and registered (frame/regions.h).
#include "frame/regions.h"

#include <algorithm>

#include "base/text.h"

std::string_view screenName(screen s) {
  switch (s) {
    case screenStart: return "start";
    case screenWork: return "work";
    case screenDone: return "done";
    case screenFail: return "fail";
    case screenChoose: return "choose";
    case screenPick: return "pick";
    case screenRemove: return "remove";
    case screenPutBack: return "putback";
  }
  return "unknown";
}

namespace {

// One line per entry: a label never breaks the line it ends.
std::string oneLine(std::string_view s) {
  std::string out(s);
  std::ranges::replace(out, '\n', ' ');
  std::ranges::replace(out, '\r', ' ');
  return out;
}

std::string line(std::string_view kind, const region& r, bool on, std::string_view label) {
  return format("%.*s %d %d %d %d %s %s\n", int(kind.size()), kind.data(), r.x0, r.y0, r.x1, r.y1, on ? "on" : "off",
                oneLine(label).c_str());
}

}  // namespace

std::string regionsText(screen s, std::span<const ui::kit::placedText> placed, std::span<const hit> hits) {
  std::string out = format("screen %.*s\n", int(screenName(s).size()), screenName(s).data());
  for (auto& t : placed)
    if (t.button) out += line("button", *t.button, t.on, t.s);
  for (auto& h : hits) {
    bool isButton = std::ranges::any_of(placed, [&](auto& t) { return t.button && *t.button == h.r; });
    if (isButton) continue;
    auto inside = std::ranges::find_if(placed, [&](auto& t) { return !t.button && h.r.contains(int(t.x), int(t.y)); });
    out += line("area", h.r, true, inside == placed.end() ? std::string_view{} : std::string_view(inside->s));
  }
  return out;
}
