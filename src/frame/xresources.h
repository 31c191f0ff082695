// The X server's resource text (RESOURCE_MANAGER), where desktops leave Xft.dpi for their
// toolkits. Kept apart from the window code: Xlib's own names (Window, Status) would clash.
#pragma once
#include <string>

struct SDL_Window;

// The text for this window's display, at most a megabyte; empty when not on X.
std::string xResources(SDL_Window* w);
