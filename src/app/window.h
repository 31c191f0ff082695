// The window seam: what the frame loop and the drawing kit ask of the window. The SDL window
// (sdl_window.cpp) is one implementation; tests pass a fake, and before the window exists a
// quiet stand-in answers (no cursor, no button, no keys, no close request).
#pragma once
#include <string>
#include <vector>

struct point {
  double x = -1, y = -1;
};

// A key or gamepad press, already told apart by what it does: a gamepad's D-pad and stick
// give the arrows, A `enter`, B `escape`, Start `start`, Y `copy`, the shoulder buttons the
// pages; a held direction repeats. The mouse wheel gives one wheelUp or wheelDown a notch.
enum class key {
  tab,
  backTab,
  left,
  right,
  up,
  down,
  enter,
  space,
  escape,
  start,
  copy,
  text,
  pageUp,
  pageDown,
  wheelUp,
  wheelDown
};
struct keyPress {
  key k = key::text;
  std::string text;  // for key::text: what was typed, UTF-8
};

struct Window {
  virtual ~Window() = default;
  virtual point cursor() = 0;           // device pixels
  virtual int held() = 0;               // ticks the left button has been held (0 when up)
  virtual bool closing() = 0;           // the close box was pressed
  virtual void setHand(bool hand) = 0;  // pointing hand or arrow
  virtual void setTitle(const std::string& title) = 0;
  // The presses since the last tick, oldest first; each is handed out once.
  virtual std::vector<keyPress> keys() { return {}; }
  virtual bool focused() { return true; }  // the window has the keyboard focus
  virtual void attention() {}              // ask the desktop to point the player here
  virtual void setClipboard(const std::string&) {}
};

struct noWindow : Window {
  point cursor() override { return {}; }
  int held() override { return 0; }
  bool closing() override { return false; }
  void setHand(bool) override {}
  void setTitle(const std::string&) override {}
};
