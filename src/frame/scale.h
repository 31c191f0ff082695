// The scale factor k that a Linux desktop asks for, read the way its toolkits read it: the
// GTK and Qt variables first, then the X resource Xft.dpi, then the display's own DPI.
// Values in, value out: the SDL window gathers them.
#pragma once
#include <string_view>

struct desktopHints {
  std::string_view gdkScale, qtScale;  // GDK_SCALE, QT_SCALE_FACTOR ("" when unset)
  std::string_view resources;          // the X server's resource text (RESOURCE_MANAGER)
  double dpi = 0;                      // the display's DPI as the window library reports it; 0: unknown
};

// k for these hints; 1 when none of them says anything usable.
double desktopScale(const desktopHints& h);
// The number Xft.dpi holds in a resource text, 0 when it is absent or not a number.
double xftDpi(std::string_view resources);
