// A fixture that draws whole frames of an App through the frame loop into an image, clicks
// through update with a fake window, and finds what a frame shows by its label: each button
// through the kit's placed texts, compared with a reference drawn alone by a kit of its own
// (so a test can tell which label a button carries without reading glyphs, and a layout
// change moves the test with it).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/loop.h"
#include "placed.h"
#include "support.h"
#include "ui/kit.h"

struct screenTest : ::testing::Test {
  tempHome home;
  fakeWindow win;
  App a;
  frameLoop loop{a};
  ui::kit& kit = loop.kit;
  std::unique_ptr<canvas> c;
  placedTexts placed;  // of the frame drawn last

  screenTest() {
    a.win = &win;
    a.st.root = home.path("root");
  }

  // Draws one frame at scale k with the cursor at layout point (x, y).
  void draw(double k = 1, double x = -1, double y = -1) {
    kit.k = k;
    win.at = x < 0 ? point{} : point{x * k, y * k};
    c = std::make_unique<canvas>(k);
    placed.all.clear();
    kit.placed = &placed.all;
    loop.draw(c->cr);
    kit.placed = nullptr;
  }
  // Presses the left button at layout point (x, y) on the frame drawn last.
  void click(double x, double y) {
    win.at = {x * kit.k, y * kit.k};
    win.heldTicks = 1;
    loop.update();
    win.heldTicks = 0;
  }
  // The region of the button labelled `label` on the frame drawn last; a failure when none.
  region buttonAt(std::string_view label) { return placed.buttonAt(label); }
  // Presses the button labelled `label` on the frame drawn last, at its centre.
  void pressButton(std::string_view label) {
    auto [x, y] = middle(buttonAt(label));
    click(x, y);
  }
  // Presses the middle of text s on the frame drawn last: a card or a tick box around it.
  void pressText(std::string_view s) {
    auto* t = placed.text(s);
    if (!t) {
      ADD_FAILURE() << "no text \"" << s << "\" on the frame";
      return;
    }
    click(t->x + t->w / 2, t->y + t->h / 2);
  }
  // The region of the frame drawn last that holds text s (a card, a tick box with its label).
  region areaAround(std::string_view s) {
    if (auto* t = placed.text(s))
      for (auto& h : kit.nextHits)
        if (h.r.contains(int(t->x), int(t->y))) return h.r;
    ADD_FAILURE() << "no region holds \"" << s << "\"";
    return {};
  }
  // Whether the button labelled `label` on the frame drawn last is enabled: a click on it counts.
  bool enabled(std::string_view label) {
    auto [x, y] = middle(buttonAt(label));
    return clickable(x, y);
  }
  // The colour at layout point (x, y) of the frame drawn last.
  colour at(double x, double y) { return c->at(int(x * kit.k), int(y * kit.k)); }
  // True when a region of the frame drawn last contains layout point (x, y).
  bool clickable(int x, int y) {
    for (auto& h : kit.nextHits)
      if (h.r.contains(x, y)) return true;
    return false;
  }

  // True when the device pixels of the box (layout units) equal those of the reference.
  bool sameBox(canvas& ref, double x, double y, double w, double h) {
    int x0 = int(x * kit.k), y0 = int(y * kit.k), x1 = int((x + w) * kit.k), y1 = int((y + h) * kit.k);
    for (int py = y0; py < y1; py++)
      for (int px = x0; px < x1; px++)
        if (!(c->at(px, py) == ref.at(px, py))) return false;
    return true;
  }
  // A kit like the frame's, and a reference image filled with colour under.
  std::unique_ptr<ui::kit> refKit(canvas& ref, colour under) {
    auto r = std::make_unique<ui::kit>();
    r->k = kit.k;
    r->accent = a.accent;
    r->cursor = kit.cursor;
    cairo_set_source_rgb(ref.cr, under.r / 255.0, under.g / 255.0, under.b / 255.0);
    cairo_paint(ref.cr);
    return r;
  }
  // True when the frame shows the button labelled `label` (label included, primary or not,
  // enabled or not) over a plain area of colour under, where the frame placed it.
  bool showsButton(const std::string& label, bool primary, bool on, colour under = bg) {
    auto* t = placed.button(label);
    if (!t) return false;
    auto [x, y, w, h] = t->buttonBox;
    canvas ref(kit.k);
    auto r = refKit(ref, under);
    r->button(ref.cr, x, y, w, h, label, primary, on, [] {});
    return sameBox(ref, x, y, w, h) && clickable(t->button->x0, t->button->y0) == on;
  }
  // True when the frame shows text s at (x, y) over a plain area of colour under; the box
  // compared is w wide and one line high.
  bool showsText(const std::string& s, double x, double y, double size, fontKind kind, colour ink, colour under,
                 double w) {
    canvas ref(kit.k);
    auto r = refKit(ref, under);
    r->text(ref.cr, s, x, y, size, kind, ink);
    return sameBox(ref, x, y, w, size * 1.3);
  }
  // The same where the frame placed s (its first placing that is no button's label).
  bool showsText(const std::string& s, double size, fontKind kind, colour ink, colour under) {
    auto* t = placed.text(s);
    return t && showsText(s, t->x, t->y, size, kind, ink, under, t->w);
  }
};

// Whether two boxes of layout units share any point.
inline bool overlap(double ax0, double ay0, double ax1, double ay1, const region& r) {
  return ax0 < r.x1 && r.x0 < ax1 && ay0 < r.y1 && r.y0 < ay1;
}
inline bool overlap(const ui::kit::placedText& t, const region& r) {
  return overlap(t.x, t.y, t.x + t.w, t.y + t.h, r);
}
