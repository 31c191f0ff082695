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
    const char* s = XResourceManagerString(info.info.x11.display);
    if (s) return std::string(s, strnlen(s, 1 << 20));
  }
#endif
  (void)w;
  return {};
}
