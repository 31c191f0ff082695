// Shared test fixtures: a temporary home (HOME and XDG_CONFIG_HOME point into it, so no
// test touches the real folders), a fake window, and an App with the embedded fonts.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app.h"

struct tempHome {
  std::string dir, oldHome, oldXdg;
  bool hadHome = false, hadXdg = false;
  tempHome() {
    char tmpl[] = "/tmp/corvane-test-XXXXXX";
    dir = mkdtemp(tmpl);
    if (auto h = std::getenv("HOME")) hadHome = true, oldHome = h;
    if (auto x = std::getenv("XDG_CONFIG_HOME")) hadXdg = true, oldXdg = x;
    setenv("HOME", (dir + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    std::filesystem::create_directories(dir + "/home");
  }
  ~tempHome() {
    hadHome ? setenv("HOME", oldHome.c_str(), 1) : unsetenv("HOME");
    hadXdg ? setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    std::error_code ec;
    std::filesystem::permissions(dir, std::filesystem::perms::all, ec);
    std::filesystem::remove_all(dir, ec);
  }
  std::string path(const std::string& rel) const { return dir + "/" + rel; }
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
  point cursor() override { return at; }
  int held() override { return heldTicks; }
  bool closing() override { return close; }
  void setHand(bool h) override { hand = h; }
  void setTitle(const std::string& t) override { title = t; }
};

// An App ready to draw: fonts loaded, the fake window attached.
inline void withFonts(App& a) { a.srcs = {embedded_font_regular(), embedded_font_bold(), embedded_font_mono()}; }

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
