// Shared test fixtures of the App: a fake window and a canvas of the window's size; and,
// through common.h, those that need no App (a temporary home, whole-file text).
#pragma once
#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "base/fs.h"
#include "common.h"

struct fakeWindow : Window {
  point at;
  int heldTicks = 0;
  bool close = false, hand = false;
  std::string title;
  std::vector<keyPress> pending;  // handed out at the next tick
  bool hasFocus = true;
  int flashes = 0;
  std::string clipboard;
  point cursor() override { return at; }
  int held() override { return heldTicks; }
  bool closing() override { return close; }
  void setHand(bool h) override { hand = h; }
  void setTitle(const std::string& t) override { title = t; }
  std::vector<keyPress> keys() override { return std::exchange(pending, {}); }
  bool focused() override { return hasFocus; }
  void attention() override { flashes++; }
  void setClipboard(const std::string& t) override { clipboard = t; }
};

// The sample project "Tide" (owner/tide) as loading it would leave the record: its setup runs
// `bash setup.sh`, its launchers match "[Tt]ide*", it needs the player's base.pak from
// `game`, and it builds under the home's "root".
inline void useTide(App& a, const tempHome& h, const std::string& game) {
  a.m = manifest{};
  a.m.title = "Tide";
  a.m.repo = "owner/tide";
  a.m.game.files = {"base.pak"};
  a.m.setup = {{"default", {"bash", "setup.sh"}}};
  a.m.play = "[Tt]ide*";
  a.st = state{};
  a.st.root = h.path("root");
  a.st.game = game;
  a.stPath = h.path("config/corvane-launcher/tide.json");
}

// A cairo image of the window's size at scale k.
struct canvas {
  cairo_surface_t* s;
  cairo_t* cr;
  explicit canvas(double k = 1) {
    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(900 * k), int(580 * k));
    cr = cairo_create(s);
  }
  ~canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  colour at(int x, int y) {
    cairo_surface_flush(s);
    auto* p = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s)) + x;
    return colour{uint8_t(*p >> 16), uint8_t(*p >> 8), uint8_t(*p), uint8_t(*p >> 24)};
  }
};
