// The window's picture: cairo draws into the framebuffer's or the locked texture's own
// pixels, and into a picture of its own only while those cannot take its rows.
#include "frame/canvas.h"

#include "base/text.h"

namespace {

// cairo's ARGB32 is one native 32-bit word a pixel, as SDL's packed 8888 formats are.
bool cairoRows(Uint32 format, int pitch, int w) {
  return (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) &&
         pitch == cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
}

}  // namespace

windowCanvas::~windowCanvas() { close(); }

void windowCanvas::close() {
  if (img) cairo_surface_destroy(img), img = nullptr;
  if (tex) SDL_DestroyTexture(tex), tex = nullptr;
  if (ren) SDL_DestroyRenderer(ren), ren = nullptr;
  iw = ih = 0;
}

Status windowCanvas::open(SDL_Window* w) {
  win = w;
  // With SDL_HINT_FRAMEBUFFER_ACCELERATION off, only a framebuffer of the system's own: no
  // GL driver loaded, the graphics card left to the game.
  if (SDL_GetWindowSurface(w)) return {};
  ren = SDL_CreateRenderer(w, -1, 0);
  if (!ren) return fail(format("the window could not draw: %s", SDL_GetError()));
  return {};
}

void windowCanvas::pixelSize(int& w, int& h) {
  if (ren)
    SDL_GetRendererOutputSize(ren, &w, &h);
  else
    SDL_GetWindowSizeInPixels(win, &w, &h);
}

void windowCanvas::resize(int w, int h) {
  if (w == iw && h == ih) return;
  if (img) cairo_surface_destroy(img), img = nullptr;
  if (tex) SDL_DestroyTexture(tex), tex = nullptr;
  iw = w, ih = h;
  // Opaque pixels in the window framebuffer's own format, so the present copies rows whole.
  if (ren) tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, iw, ih);
}

// The target's old content is undefined, which is safe because a Draw paints every pixel.
bool windowCanvas::draw(const std::function<void(cairo_t*)>& paint) {
  SDL_Surface* to = nullptr;  // the target, when a copy must go into it
  void* pixels = nullptr;
  int pitch = 0;
  bool direct = false;
  if (ren) {
    if (!tex || SDL_LockTexture(tex, nullptr, &pixels, &pitch) != 0) return false;
    direct = cairoRows(SDL_PIXELFORMAT_RGB888, pitch, iw);
    if (!direct) to = SDL_CreateRGBSurfaceWithFormatFrom(pixels, iw, ih, 32, pitch, SDL_PIXELFORMAT_RGB888);
  } else {
    // Made anew after each resize; until the window has the picture's size, the picture
    // is drawn apart and scaled in.
    to = SDL_GetWindowSurface(win);
    if (!to) return false;
    pixels = to->pixels, pitch = to->pitch;
    direct = to->w == iw && to->h == ih && cairoRows(to->format->format, pitch, iw);
  }
  if (direct && img) cairo_surface_destroy(img), img = nullptr;
  if (!direct && !img) img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, iw, ih);
  cairo_surface_t* target = direct ? cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels),
                                                                         CAIRO_FORMAT_ARGB32, iw, ih, pitch)
                                   : img;
  cairo_t* cr = cairo_create(target);
  paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  if (direct) cairo_surface_destroy(target);
  if (!direct && to)
    if (SDL_Surface* from =
            SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(img), iw, ih, 32,
                                               cairo_image_surface_get_stride(img), SDL_PIXELFORMAT_ARGB8888)) {
      SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
      SDL_BlitScaled(from, nullptr, to, nullptr);
      SDL_FreeSurface(from);
    }
  if (ren) {
    if (to) SDL_FreeSurface(to);
    SDL_UnlockTexture(tex);
  }
  return true;
}

void windowCanvas::present() {
  if (ren) {
    SDL_RenderCopy(ren, tex, nullptr, nullptr);
    SDL_RenderPresent(ren);
  } else {
    SDL_UpdateWindowSurface(win);
  }
}
