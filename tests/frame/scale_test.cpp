// The desktop's scale from its hints: which hint wins, fractional values, and the values
// that must not be taken (garbage, zero, absurd sizes) falling through to the next hint.
#include <gtest/gtest.h>

#include "frame/scale.h"

TEST(desktopScale, HintsInOrder) {
  struct row {
    const char* name;
    desktopHints h;
    double k;
  };
  const std::string_view xft192 = "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n";
  const row rows[] = {
      {"nothing said", {}, 1},
      {"GDK_SCALE", {"2", "", "", 0}, 2},
      {"GDK_SCALE fractional", {"1.5", "", "", 0}, 1.5},
      {"QT_SCALE_FACTOR", {"", "1.25", "", 0}, 1.25},
      {"GDK_SCALE before QT_SCALE_FACTOR", {"2", "1.25", "", 0}, 2},
      {"GDK_SCALE before Xft.dpi", {"1", "", xft192, 0}, 1},
      {"Xft.dpi", {"", "", xft192, 0}, 2},
      {"Xft.dpi 144", {"", "", "Xft.dpi: 144", 0}, 1.5},
      {"Xft.dpi before the display", {"", "", "Xft.dpi:\t120\r\n", 192}, 1.25},
      {"the display's DPI in quarter steps", {"", "", "", 190}, 2},
      {"a display of ordinary density", {"", "", "", 92}, 1},
      {"words are no scale", {"two", "", xft192, 0}, 2},
      {"a number with words after it", {"2x", "", "", 0}, 1},
      {"zero", {"0", "1.5", "", 0}, 1.5},
      {"negative", {"-2", "", "", 0}, 1},
      {"not finite", {"inf", "nan", "Xft.dpi: 1e999", 0}, 1},
      {"too large", {"100", "", "Xft.dpi: 96000", 0}, 1},
      {"spaces around", {" 2 ", "", "", 0}, 2},
  };
  for (auto& r : rows) EXPECT_DOUBLE_EQ(desktopScale(r.h), r.k) << r.name;
}

TEST(desktopScale, XftDpiFromResources) {
  struct row {
    std::string_view text;
    double dpi;
  };
  const row rows[] = {
      {"", 0},
      {"Xft.dpi:\t192", 192},
      {"Xft.dpi:192\n", 192},
      {"*background:\tgrey\nXft.dpi:\t96\nXft.dpi:\t144\n", 144},  // the last one holds
      {"Xft.dpix:\t300\n", 0},
      {"Xft.dpi\t300\n", 0},  // no colon
      {"Xft.dpi:\n", 0},
      {"Xft.dpi: lots\n", 0},
      {"Xterm*Xft.dpi:\t300\n", 0},  // another program's
  };
  for (auto& r : rows) EXPECT_DOUBLE_EQ(xftDpi(r.text), r.dpi) << r.text;
}
