// A fixture that draws whole frames of an App into an image, clicks through Update with a
// fake window, and compares a part of the frame with a reference drawn alone by the kit
// (so a test can tell which label a button carries without reading glyphs).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support.h"

struct screenTest : ::testing::Test {
  tempHome home;
  fakeWindow win;
  App a;
  std::unique_ptr<canvas> c;

  screenTest() {
    withFonts(a);
    a.win = &win;
    a.st.root = home.path("root");
  }

  // Draws one frame at scale k with the cursor at layout point (x, y).
  void draw(double k = 1, double x = -1, double y = -1) {
    a.k = k;
    win.at = x < 0 ? point{} : point{x * k, y * k};
    c = std::make_unique<canvas>(k);
    a.Draw(c->cr);
  }
  // Presses the left button at layout point (x, y) on the frame drawn last.
  void click(double x, double y) {
    win.at = {x * a.k, y * a.k};
    win.heldTicks = 1;
    a.Update();
    win.heldTicks = 0;
  }
  // The colour at layout point (x, y) of the frame drawn last.
  colour at(double x, double y) { return c->at(int(x * a.k), int(y * a.k)); }
  // True when a region of the frame drawn last contains layout point (x, y).
  bool clickable(int x, int y) {
    for (auto& h : a.nextHits)
      if (h.r.contains(x, y)) return true;
    return false;
  }

  // True when the device pixels of the box (layout units) equal those of the reference.
  bool sameBox(canvas& ref, double x, double y, double w, double h) {
    int x0 = int(x * a.k), y0 = int(y * a.k), x1 = int((x + w) * a.k), y1 = int((y + h) * a.k);
    for (int py = y0; py < y1; py++)
      for (int px = x0; px < x1; px++)
        if (!(c->at(px, py) == ref.at(px, py))) return false;
    return true;
  }
  std::unique_ptr<App> refApp(canvas& ref, colour under) {
    auto r = std::make_unique<App>();
    withFonts(*r);
    r->win = &win;
    r->k = a.k;
    r->accent = a.accent;
    cairo_set_source_rgb(ref.cr, under.r / 255.0, under.g / 255.0, under.b / 255.0);
    cairo_paint(ref.cr);
    return r;
  }
  // True when the frame shows this button, label included, over a plain area of colour under.
  bool showsButton(double x, double y, double w, double h, const std::string& label, bool primary, bool on,
                   colour under = bg) {
    canvas ref(a.k);
    auto r = refApp(ref, under);
    r->button(ref.cr, x, y, w, h, label, primary, on, [] {});
    return sameBox(ref, x, y, w, h);
  }
  // True when the frame shows text s at (x, y) over a plain area of colour under; the box
  // compared is w wide and one line high.
  bool showsText(const std::string& s, double x, double y, double size, fontKind kind, colour ink, colour under, double w) {
    canvas ref(a.k);
    auto r = refApp(ref, under);
    r->text(ref.cr, s, x, y, size, kind, ink);
    return sameBox(ref, x, y, w, size * 1.3);
  }
};
