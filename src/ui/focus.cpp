// Focus moves over the click regions of a frame. A region lies to the right when it begins
// where the focused one ends or further (and so on), so a move never slides sideways onto
// a control above or below; it may leave a row for a lower one that lies that way.
#include "ui/focus.h"

#include <cstdint>
#include <limits>

namespace {
// The gap between [a0, a1) and [b0, b1): 0 when they overlap.
int64_t gap(int a0, int a1, int b0, int b1) {
  if (b0 >= a1) return int64_t(b0) - a1;
  if (a0 >= b1) return int64_t(a0) - b1;
  return 0;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
}  // namespace

size_t nearest(std::span<const region> rs, size_t from, way d) {
  if (from >= rs.size()) return from;
  const region& f = rs[from];
  // Centres doubled, to stay in integers.
  int64_t fx = int64_t(f.x0) + f.x1, fy = int64_t(f.y0) + f.y1;
  size_t best = from;
  int64_t bestScore = std::numeric_limits<int64_t>::max(), bestDist = 0;
  for (size_t i = 0; i < rs.size(); i++) {
    if (i == from) continue;
    const region& r = rs[i];
    int64_t cx = int64_t(r.x0) + r.x1, cy = int64_t(r.y0) + r.y1;
    int64_t along, side;
    bool ahead;
    switch (d) {
      case way::left:
        ahead = r.x1 <= f.x0, along = f.x0 - r.x1, side = gap(f.y0, f.y1, r.y0, r.y1);
        break;
      case way::right:
        ahead = r.x0 >= f.x1, along = r.x0 - f.x1, side = gap(f.y0, f.y1, r.y0, r.y1);
        break;
      case way::up:
        ahead = r.y1 <= f.y0, along = f.y0 - r.y1, side = gap(f.x0, f.x1, r.x0, r.x1);
        break;
      default:
        ahead = r.y0 >= f.y1, along = r.y0 - f.y1, side = gap(f.x0, f.x1, r.x0, r.x1);
        break;
    }
    if (!ahead) continue;
    int64_t score = along + 2 * side;
    // Between equals, the one whose centre is closer (then the one drawn first).
    int64_t dist = (cx - fx) * (cx - fx) + (cy - fy) * (cy - fy);
    if (score < bestScore || (score == bestScore && dist < bestDist)) best = i, bestScore = score, bestDist = dist;
  }
  return best;
}

size_t startingWith(std::span<const std::string> names, std::string_view prefix) {
  for (size_t i = 0; i < names.size(); i++) {
    const std::string& n = names[i];
    if (n.empty() || prefix.empty() || n.size() < prefix.size()) continue;
    bool same = true;
    for (size_t j = 0; j < prefix.size() && same; j++) same = lower(n[j]) == lower(prefix[j]);
    if (same) return i;
  }
  return names.size();
}
