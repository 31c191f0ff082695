// The SDL window behind the Window seam, and our fixed-tick loop: events are polled, Update
// runs once per 1/30 s tick (catching up a few ticks after a stall), then a Draw straight
// into the window's picture (frame/canvas.h), only when the frame would show something new. Between
// ticks the loop sleeps in the event wait; while minimised nothing is drawn, and an exposed
// window shows the last picture again at once. A move to a monitor of another scale lays the
// window out again at that scale.
#ifndef SDL_MAIN_HANDLED
#define SDL_MAIN_HANDLED  // main() is ours, on every system
#endif
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/text.h"
#include "diag/log.h"
#include "frame/canvas.h"
#include "frame/loop.h"
#include "frame/run.h"
#include "frame/scale.h"
#include "frame/xresources.h"

namespace {

// A held gamepad direction moves once, then again after 12 ticks, then every 4 ticks.
constexpr int repeatFirst = 12, repeatEvery = 4;
// The stick counts as pushed past this, and as let go below the smaller value.
constexpr int stickOn = 16000, stickOff = 8000;

struct sdlWindow : Window {
  SDL_Window* w = nullptr;
  double ratio = 1;  // device pixels per window coordinate
  int mx = -1, my = -1;
  bool down = false, pressed = false, close = false;
  bool exposed = false;  // the system lost what was shown: present it again
  bool resized = false;  // a framebuffer made anew holds no picture yet
  bool moved = false;    // now on another monitor, perhaps of another scale
  int heldTicks = 0;
  bool hand = false;
  SDL_Cursor* arrow = nullptr;
  SDL_Cursor* pointer = nullptr;
  std::vector<keyPress> queued;
  // Gamepad directions: the D-pad's four buttons and the left stick, for the repeat.
  bool pad[4] = {};  // left, right, up, down
  int stickX = 0, stickY = 0;
  int dirHeld = 0;
  key dir = key::left;

  point cursor() override {
    if (mx < 0) return {};
    return {mx * ratio, my * ratio};
  }
  int held() override { return heldTicks; }
  bool closing() override { return close; }
  void setHand(bool h) override {
    if (h == hand) return;
    hand = h;
    SDL_SetCursor(h ? pointer : arrow);
  }
  void setTitle(const std::string& t) override {
    if (w) SDL_SetWindowTitle(w, t.c_str());
  }
  std::vector<keyPress> keys() override { return std::exchange(queued, {}); }
  bool focused() override { return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS); }
  // Until the window has the focus again: the taskbar entry flashes on Windows, X11 gets
  // the urgency hint.
  void attention() override {
    if (w) SDL_FlashWindow(w, SDL_FLASH_UNTIL_FOCUSED);
  }
  void setClipboard(const std::string& t) override { SDL_SetClipboardText(t.c_str()); }

  void push(key k, std::string text = {}) { queued.push_back({k, std::move(text)}); }

  void keyDown(const SDL_KeyboardEvent& e) {
    bool again = e.repeat != 0;  // held keys repeat moves, never actions
    switch (e.keysym.sym) {
      case SDLK_TAB:
        push(e.keysym.mod & KMOD_SHIFT ? key::backTab : key::tab);
        break;
      case SDLK_LEFT:
        push(key::left);
        break;
      case SDLK_RIGHT:
        push(key::right);
        break;
      case SDLK_UP:
        push(key::up);
        break;
      case SDLK_DOWN:
        push(key::down);
        break;
      case SDLK_PAGEUP:
        push(key::pageUp);
        break;
      case SDLK_PAGEDOWN:
        push(key::pageDown);
        break;
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
        if (!again) push(key::enter);
        break;
      case SDLK_SPACE:
        if (!again) push(key::space);
        break;
      case SDLK_ESCAPE:
        if (!again) push(key::escape);
        break;
      case SDLK_c:
        if (!again && (e.keysym.mod & KMOD_CTRL)) push(key::copy);
        break;
      default:
        break;
    }
  }

  void padButton(const SDL_ControllerButtonEvent& e, bool down) {
    switch (e.button) {
      case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        pad[0] = down;
        break;
      case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        pad[1] = down;
        break;
      case SDL_CONTROLLER_BUTTON_DPAD_UP:
        pad[2] = down;
        break;
      case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        pad[3] = down;
        break;
      case SDL_CONTROLLER_BUTTON_A:
        if (down) push(key::enter);
        break;
      case SDL_CONTROLLER_BUTTON_B:
        if (down) push(key::escape);
        break;
      case SDL_CONTROLLER_BUTTON_START:
        if (down) push(key::start);
        break;
      case SDL_CONTROLLER_BUTTON_Y:
        if (down) push(key::copy);
        break;
      case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        if (down) push(key::pageUp);
        break;
      case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        if (down) push(key::pageDown);
        break;
      default:
        break;
    }
  }

  void padAxis(const SDL_ControllerAxisEvent& e) {
    auto settle = [](int& held, int v) {
      if (v >= stickOn)
        held = 1;
      else if (v <= -stickOn)
        held = -1;
      else if (v > -stickOff && v < stickOff)
        held = 0;
    };
    if (e.axis == SDL_CONTROLLER_AXIS_LEFTX) settle(stickX, e.value);
    if (e.axis == SDL_CONTROLLER_AXIS_LEFTY) settle(stickY, e.value);
  }

  // The direction held now, D-pad first; the repeat restarts when it changes.
  void padRepeat() {
    const key ways[4] = {key::left, key::right, key::up, key::down};
    int held = -1;
    for (int i = 0; i < 4 && held < 0; i++)
      if (pad[i]) held = i;
    if (held < 0 && stickX) held = stickX < 0 ? 0 : 1;
    if (held < 0 && stickY) held = stickY < 0 ? 2 : 3;
    if (held < 0) {
      dirHeld = 0;
      return;
    }
    if (dirHeld > 0 && ways[held] != dir) dirHeld = 0;
    dir = ways[held];
    dirHeld++;
    if (dirHeld == 1 || (dirHeld > repeatFirst && (dirHeld - 1 - repeatFirst) % repeatEvery == 0)) push(dir);
  }

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        close = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) close = true;
        if (e.window.event == SDL_WINDOWEVENT_LEAVE) mx = my = -1;
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
            e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          exposed = true;
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) resized = true;
        // A new monitor, or a new size the system chose (a Wayland output of another scale).
        if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          moved = true;
        break;
      case SDL_MOUSEMOTION:
        mx = e.motion.x, my = e.motion.y;
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) down = pressed = true, mx = e.button.x, my = e.button.y;
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) down = false;
        break;
      case SDL_KEYDOWN:
        keyDown(e.key);
        break;
      case SDL_MOUSEWHEEL: {
        int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        for (int i = 0; i < std::min(std::abs(y), 10); i++) push(y > 0 ? key::wheelUp : key::wheelDown);
        break;
      }
      case SDL_TEXTINPUT:
        // Letters for type-ahead; a space comes as its key, and Ctrl or Alt make no letter.
        if (e.text.text[0] != '\0' && !(e.text.text[0] == ' ' && e.text.text[1] == '\0') &&
            !(SDL_GetModState() & (KMOD_CTRL | KMOD_ALT)))
          push(key::text, e.text.text);
        break;
      // Controllers plugged in while the launcher runs work at once.
      case SDL_CONTROLLERDEVICEADDED:
        SDL_GameControllerOpen(e.cdevice.which);
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        if (SDL_GameController* c = SDL_GameControllerFromInstanceID(e.cdevice.which)) SDL_GameControllerClose(c);
        // A direction held on a pad that is gone is held no more.
        for (bool& b : pad) b = false;
        stickX = stickY = 0;
        break;
      case SDL_CONTROLLERBUTTONDOWN:
        padButton(e.cbutton, true);
        break;
      case SDL_CONTROLLERBUTTONUP:
        padButton(e.cbutton, false);
        break;
      case SDL_CONTROLLERAXISMOTION:
        padAxis(e.caxis);
        break;
    }
  }
  // Called once per tick before Update: a press seen since the last tick starts a new count,
  // even when the button was already let go again.
  void tick() {
    if (pressed)
      heldTicks = 1;
    else if (down && heldTicks > 0)
      heldTicks++;
    else
      heldTicks = 0;
    pressed = false;
    padRepeat();
  }
};

#if !defined(_WIN32)
std::string_view env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
#endif

// The monitor's scale: what the system reports for high-density drawables (Wayland, macOS),
// else on Windows the display's DPI against 96, else what the X desktop asks its toolkits for.
double displayScale(SDL_Window* w, windowCanvas& c) {
  int ww, wh, dw, dh;
  SDL_GetWindowSize(w, &ww, &wh);
  c.pixelSize(dw, dh);
  double ratio = ww > 0 ? double(dw) / ww : 1;
  if (ratio > 1.01) return ratio;
  float ddpi = 0;
  if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(w), &ddpi, nullptr, nullptr) != 0) ddpi = 0;
#if defined(_WIN32)
  return ddpi > 0 ? ddpi / 96.0 : 1;
#else
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return 1;
  std::string res = xResources(w);
  return desktopScale({env("GDK_SCALE"), env("QT_SCALE_FACTOR"), res, ddpi});
#endif
}

}  // namespace

Status runWindow(frameLoop& loop) {
  App& a = loop.a;
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
#if defined(_WIN32)
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
#endif
  SDL_SetMainReady();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail(format("the window could not open: %s", SDL_GetError()));
  // Without gamepads the launcher still works with the mouse and the keys.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) note("no gamepads: %s", SDL_GetError());
  sdlWindow win;
  win.w = SDL_CreateWindow(a.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowWidth, windowHeight,
                           SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (!win.w) return fail(format("the window could not open: %s", SDL_GetError()));
  // One picture a tick needs no GPU: drawn into the window's own framebuffer, it keeps the
  // launcher small beside the game (no GL driver loaded, about a quarter of the memory).
  windowCanvas canvas;
  if (auto opened = canvas.open(win.w); !opened) return opened;
  win.arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  win.pointer = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  Window* before = a.win;
  a.win = &win;

  // Sizes the window and the picture for scale k, at the start and on another monitor: a
  // window sized in device pixels (DPI scaling, X) becomes 900 x 580 x k; one whose drawable
  // is already k times its size (Wayland, macOS) keeps its size. Faces are made anew for k.
  auto layout = [&](double k) {
    int ww, wh, dw, dh;
    SDL_GetWindowSize(win.w, &ww, &wh);
    canvas.pixelSize(dw, dh);
    if (dw == ww && (ww != int(windowWidth * k) || wh != int(windowHeight * k))) {
      SDL_SetWindowSize(win.w, int(windowWidth * k), int(windowHeight * k));
      if (!canvas.sized()) SDL_SetWindowPosition(win.w, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    SDL_GetWindowSize(win.w, &ww, &wh);
    canvas.pixelSize(dw, dh);
    win.ratio = ww > 0 ? double(dw) / ww : 1;
    auto [w, h] = loop.layout(windowWidth, windowHeight, k);
    canvas.resize(w, h);
  };
  layout(displayScale(win.w, canvas));
  SDL_ShowWindow(win.w);

  using clock = std::chrono::steady_clock;
  const auto tick = std::chrono::microseconds(1000000 / 30);
  auto next = clock::now();
  bool ended = false, shown = false;  // shown: the canvas holds a frame
  auto present = [&] {
    win.exposed = false;
    // Under X11 the server has the picture once this returns: the framebuffer's update syncs.
    canvas.present();
    loop.presented();
  };
  while (!ended) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) win.handle(e);
    if (win.resized) win.resized = false, shown = false;
    auto now = clock::now();
    if (now < next) {
      if (win.exposed && shown) present();
      // Rounded up: one wake a tick, not a second short wait for the last fraction of a millisecond.
      int ms = int(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
      if (SDL_WaitEventTimeout(&e, std::max(ms, 1))) win.handle(e);
      continue;
    }
    // At most a few ticks to catch up after a stall; beyond that, time simply moves on.
    int ticks = 0;
    while (next <= now && ticks < 4 && !ended) {
      win.tick();
      ended = loop.update();
      next += tick;
      ticks++;
      if (loop.pictureDue()) break;  // drawn on its own tick, or the scene would be shown later
    }
    if (next <= now) next = now + tick;
    if (ended) break;
    if (win.moved) {
      win.moved = false;
      if (double k = displayScale(win.w, canvas); k != loop.kit.k) layout(k), shown = false;
    }
    Uint32 fl = SDL_GetWindowFlags(win.w);
    if (fl & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) continue;
    if (loop.due() || !shown) {
      if (!canvas.draw([&](cairo_t* cr) { loop.draw(cr); })) continue;
      shown = true;
      present();
    } else if (win.exposed && shown) {
      present();
    }
  }
  SDL_HideWindow(win.w);
  a.win = before;
  // The program ends its run right after, but a test runs the window more than once.
  canvas.close();
  SDL_FreeCursor(win.arrow);
  SDL_FreeCursor(win.pointer);
  SDL_DestroyWindow(win.w);
  return {};
}
