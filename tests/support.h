// Shared test fixtures: a temporary home (HOME and XDG_CONFIG_HOME point into it, so no
// test touches the real folders), a fake window, and a canvas of the window's size.
#pragma once
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "base/fs.h"

struct tempHome {
  std::string dir;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  void set(const char* name, const std::string& value) {
    auto v = std::getenv(name);
    saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }
  tempHome() {
    char tmpl[] = "/tmp/corvane-test-XXXXXX";
    dir = mkdtemp(tmpl);
    set("HOME", dir + "/home");
    set("XDG_CONFIG_HOME", dir + "/config");
#if defined(_WIN32)
    // What the Windows forms read in their place.
    set("USERPROFILE", dir + "/home");
    set("APPDATA", dir + "/config");
#endif
    std::filesystem::create_directories(dir + "/home");
  }
  ~tempHome() {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
      it->second ? setenv(it->first.c_str(), it->second->c_str(), 1) : unsetenv(it->first.c_str());
    std::error_code ec;
    std::filesystem::permissions(dir, std::filesystem::perms::all, ec);
    std::filesystem::remove_all(dir, ec);
  }
  // A path under the folder in the system's own form ("\\" between the parts on Windows).
  std::string path(const std::string& rel) const { return joinPath(dir, rel); }
};

inline void writeText(const std::string& p, const std::string& s) {
  std::filesystem::create_directories(std::filesystem::path(p).parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

inline std::string readText(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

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
