// The window seam: what the frame loop and the drawing kit ask of the window. The SDL window
// (sdl_window.cpp) is one implementation; tests pass a fake, and before the window exists a
// quiet stand-in answers (no cursor, no button, no close request).
#pragma once
#include <string>

struct point {
  double x = -1, y = -1;
};

struct Window {
  virtual ~Window() = default;
  virtual point cursor() = 0;        // device pixels
  virtual int held() = 0;            // ticks the left button has been held (0 when up)
  virtual bool closing() = 0;        // the close box was pressed
  virtual void setHand(bool hand) = 0;  // pointing hand or arrow
  virtual void setTitle(const std::string& title) = 0;
};

struct noWindow : Window {
  point cursor() override { return {}; }
  int held() override { return 0; }
  bool closing() override { return false; }
  void setHand(bool) override {}
  void setTitle(const std::string&) override {}
};
