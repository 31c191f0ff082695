// The resource text of the window's X display, read through SDL's handle on it.
#include "frame/xresources.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

std::string xResources(SDL_Window* w) {
#if defined(SDL_VIDEO_DRIVER_X11) && !defined(_WIN32)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11) {
    // Looked up where SDL loaded Xlib itself, so no X library is linked: the self-contained
    // build needs nothing but glibc, and runs on a desktop without X too.
    using getter = char* (*)(Display*);
    static void* xlib = SDL_LoadObject("libX11.so.6");
    static getter get = xlib ? reinterpret_cast<getter>(SDL_LoadFunction(xlib, "XResourceManagerString")) : nullptr;
    const char* s = get ? get(info.info.x11.display) : nullptr;
    if (s) return std::string(s, strnlen(s, 1 << 20));
  }
#endif
  (void)w;
  return {};
}
