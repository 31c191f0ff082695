// The frame loop: Layout, Update (one tick) and Draw (one frame). Every change the player
// causes happens here. The click rule: an action runs on the press tick only (the button
// held for exactly one tick), for the first region the last drawn frame registered under the
// cursor; holding the button or sliding onto another region runs nothing more. A frame is
// drawn only when its key (what it shows) differs from the last drawn one; the work screen,
// whose sweep and clock move, is drawn every tick.
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/app.h"
#include "base/lang.h"
#include "base/leftovers.h"
#include "base/text.h"
#include "catalog/releases.h"
#include "term/aside.h"
#include "ui/labels.h"

std::pair<int, int> App::Layout(int outsideW, int outsideH, double scale) {
  if (scale != k) faces.clear();  // sized for the old scale: neither used again nor scaled up
  k = scale;
  return {static_cast<int>(outsideW * k), static_cast<int>(outsideH * k)};
}

bool App::Update() {
  frame++;
  if (win->closing() || quitting) {
    int p;
    {
      std::lock_guard<std::mutex> lock(mu);
      p = pid;
      stop->store(true);  // an unpacking build lets go of its archive
    }
    if (p != 0) term::KillAside(p);  // the exit waits for it, once the window is gone
    removeLeftovers(1000);
    return true;
  }
  std::vector<action> run;
  {
    std::lock_guard<std::mutex> lock(mu);
    run.swap(later);
  }
  acts += run.size();
  for (auto& fn : run) fn();
  if (!shots.empty()) {
    acts++;
    shotScene();
  }
  hits = nextHits;
  bool acted = false;
  if (win->held() == 1) {
    if (keyed) acts++, keyed = false;  // back to the mouse: the focus ring hides
    point c = win->cursor();
    int x = static_cast<int>(std::trunc(c.x / k)), y = static_cast<int>(std::trunc(c.y / k));
    for (auto& h : hits)
      if (h.r.contains(x, y)) {
        auto fn = h.fn;  // the action may redraw nothing, but it may change hits' owner state
        acts++;
        fn();
        acted = true;
        break;
      }
  }
  // Keys act on the same frame; once an action ran, the rest of this tick's keys were
  // meant for a screen that is no longer there.
  for (auto& p : win->keys()) {
    if (acted) break;
    acts++;  // the focus or its ring may change: the frame is drawn anew
    acted = press(p);
  }
  watchBuild();
  watchCopy();
  if (surveys) survey();
  win->setHand(hover);
  return false;
}

namespace {

uint64_t mix(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull; }

// A line's length and both of its ends: what fit shows of it, without reading a line of
// megabytes whole every tick.
uint64_t textDigest(std::string_view s) {
  std::hash<std::string_view> h;
  size_t ends = 1024;
  if (s.size() <= 2 * ends) return mix(s.size(), h(s));
  return mix(mix(s.size(), h(s.substr(0, ends))), h(s.substr(s.size() - ends)));
}

}  // namespace

uint64_t App::sharedDigestLocked() {
  uint64_t d = mix(mix(lines.size(), uint64_t(step)), uint64_t(steps));
  for (auto& l : lastLines(lines, 14)) d = mix(d, textDigest(l));
  for (auto* s : {&stepText, &reason, &newTag, &errorText}) d = mix(d, textDigest(*s));
  d = mix(mix(d, uint64_t(copyDone)), uint64_t(copyTotal));
  d = mix(d, uint64_t(errorAt));
  return mix(d, uint64_t(start.time_since_epoch().count()));
}

frameKey App::keyWith(uint64_t shared) {
  auto [x, y] = cursorUnits();
  uint64_t over = 0;
  for (size_t i = 0; i < nextHits.size(); i++)
    if (nextHits[i].r.contains(x, y)) over = mix(over, i + 1);
  return frameKey{scr, k, acts, shared, textDigest(msg), over};
}

bool App::pictureDue() { return !shots.empty() && frame % 8 == 7 && savedTick != frame; }

bool App::due() {
  if (!drawn || scr == screenWork) return true;
  if (pictureDue()) return true;
  uint64_t shared;
  {
    std::lock_guard<std::mutex> lock(mu);
    shared = sharedDigestLocked();
  }
  return keyWith(shared) != *drawn;
}

static const char* subtitle() { return tr("Rebuilt for this computer from the copy of the game you own."); }

void App::drawHeader(cairo_t* dst) {
  rect(dst, 0, 0, 900, 96, rgb(0x0b0e14));
  rect(dst, 0, 92, 900, 4, accent);
  // The title stops short of the version; the subtitle of the buttons that share its row
  // (the newer release, "All games").
  double vw = width(version, 13, fontMono);
  text(dst, fit(m.title.empty() ? "quenbry corvanes" : bounded(m.title), 28, fontBold, 828 - vw - 24), 36, 20, 28,
       fontBold, ink);
  text(dst, fit(subtitle(), 15, fontRegular, 600), 36, 58, 15, fontRegular, dim);
  text(dst, version, 864 - vw, 26, 13, fontMono, dim);
}

void App::Draw(cairo_t* dst) {
  nextHits.clear();
  hover = false;
  // The header band covers the top 96 units whole, so the background is filled only below
  // its first device row: the same picture with a sixth less to fill.
  cairo_surface_t* target = cairo_get_target(dst);
  double top = std::floor(96 * k);
  cairo_rectangle(dst, 0, top, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target) - top);
  cairo_set_source_rgb(dst, bg.r / 255.0, bg.g / 255.0, bg.b / 255.0);
  cairo_fill(dst);
  drawHeader(dst);
  uint64_t shared;
  {
    std::lock_guard<std::mutex> lock(mu);
    shared = sharedDigestLocked();
    if (!newTag.empty()) {
      std::string label = format(tr("%s is out: download"), fit(bounded(newTag), 15, fontRegular, 200).c_str());
      double w = width(label, 15, fontRegular) + 32;
      button(dst, 864 - w, 50, w, 30, label, false, true, [this] {
        std::string url;
        {
          std::lock_guard<std::mutex> l(mu);
          url = newURL;
        }
        // Only a web page is handed to the system's opener, whatever the release list says.
        if (webAddress(url)) openOutside(url);
      });
    }
    if (games && scr != screenPick && scr != screenWork) {
      // As wide as its label needs: "Todos los juegos" is wider than "All games".
      double w = std::max(130.0, width(tr("All games"), 15, fontRegular) + 32);
      button(dst, 864 - w, 50, w, 30, tr("All games"), false, true, [this] { toPicker(); });
    }
    switch (scr) {
      case screenStart: drawStart(dst); break;
      case screenWork: drawWork(dst); break;
      case screenDone: drawDone(dst); break;
      case screenFail: drawFail(dst); break;
      case screenChoose: drawChoose(dst); break;
      case screenPick: drawPick(dst); break;
      case screenRemove: drawRemove(dst); break;
      case screenPutBack: drawPutBack(dst); break;
    }
  }
  settleFocus();
  if (keyed && focus) ring(dst, *focus);
  drawNotice(dst);
  drawn = keyWith(shared);
  if (pictureDue()) {
    savedTick = frame;
    cairo_surface_flush(target);
    saveShot(target);
  }
}
