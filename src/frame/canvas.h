// The picture a frame is drawn into and how it reaches the window. Where the window has a
// framebuffer of its own (X11, Windows), cairo draws straight into it: one window-sized
// picture in all, shown without a copy. Elsewhere (Wayland) a renderer's streaming texture
// takes the drawing and is copied to the window at each present.
#pragma once
#include <SDL.h>
#include <cairo.h>

#include <functional>

#include "base/error.h"

class windowCanvas {
 public:
  windowCanvas() = default;
  windowCanvas(const windowCanvas&) = delete;
  windowCanvas& operator=(const windowCanvas&) = delete;
  ~windowCanvas();

  // The framebuffer of `w` when it has one, else a renderer on it.
  Status open(SDL_Window* w);
  // The drawable's size in device pixels.
  void pixelSize(int& w, int& h);
  // The picture's size from now on; a new size needs a new draw before the next present.
  void resize(int w, int h);
  bool sized() const { return iw > 0; }
  // Paints the whole picture with `paint` and shows it; false when there was nowhere to draw.
  bool draw(const std::function<void(cairo_t*)>& paint);
  // Shows the last picture again (after an expose).
  void present();
  // Lets go of the renderer and the pictures, before the window goes.
  void close();

 private:
  SDL_Window* win = nullptr;
  SDL_Renderer* ren = nullptr;  // only without a framebuffer
  SDL_Texture* tex = nullptr;
  // A picture of our own, only while the target cannot take cairo's rows (another pixel
  // format, another pitch, a framebuffer not yet of the picture's size): copied in after a draw.
  cairo_surface_t* img = nullptr;
  int iw = 0, ih = 0;
};
