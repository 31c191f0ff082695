// The drawing kit: the UI's own state, apart from the program's. It holds the scale, the faces
// and the layouts kept from frame to frame, the regions a frame registers as it paints, what
// the cursor is over and where the keyboard focus is; its calls draw text in three faces,
// measure, wrap and shorten it, and paint rectangles, dots, buttons and cards, all in layout
// units scaled by k. A screen is a free function that takes a kit and what it shows.
#pragma once
#include <cairo.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/colour.h"
#include "ui/layout.h"
#include "ui/region.h"

// A font at one size, and one font's faces shared by its sizes (ui/face.h).
struct face;
struct fontFaces;

// The three fonts, in the order the kit's `srcs` holds them.
enum fontKind : int {
  fontRegular = 0,
  fontBold = 1,
  fontMono = 2,
};

namespace ui {

// The TrueType data the kit makes its faces from: regular, bold and monospaced, then the first
// faces for what those lack: DejaVu Sans Mono (box drawing, blocks, arrows, in the monospaced
// grid) and Noto Sans Symbols 2 (Braille spinners and further symbols).
struct fontData {
  std::array<std::string_view, 3> srcs;
  std::array<std::string_view, 2> fallbackSrcs;
};
// The fonts embedded in the program.
fontData embeddedFonts();

class kit {
 public:
  explicit kit(const fontData& fonts = embeddedFonts());
  ~kit();
  kit(const kit&) = delete;
  kit& operator=(const kit&) = delete;

  // --- set by whoever draws, before a frame ---------------------------------------------
  double k = 1;  // device pixels per layout unit
  colour accent = defaultAccent;
  // The cursor in layout units, truncated as the hit test does; (-1, -1) for none.
  std::pair<int, int> cursor{-1, -1};
  // Sizes the faces for scale `scale`: those of the old one are neither used again nor scaled up.
  void scaleTo(double scale);
  // A frame starts: no region registered yet, nothing placed, nothing under the cursor.
  void beginFrame();

  // --- what frames leave -----------------------------------------------------------------
  std::array<std::string_view, 3> srcs;
  std::array<std::string_view, 2> fallbackSrcs;
  std::map<std::pair<int, int>, std::shared_ptr<face>> faces;
  // Each font's faces, opened once for all its sizes, keyed as `faces` is past its size; null
  // for a font that cannot be read.
  std::map<int, std::unique_ptr<fontFaces>> fonts;
  // The regions of the last frame whose clicks count (hits) and of the frame being drawn
  // (nextHits), and whether a control of the frame being drawn is under the cursor.
  std::vector<hit> hits, nextHits;
  bool hover = false;
  // The focused control is known by its region in the last drawn frame and the screen it was
  // on; another screen, or a region that is gone, starts the focus afresh.
  std::optional<region> focus;
  int focusScr = 0;
  bool keyed = false;  // a key or gamepad was used since the last mouse press: the ring shows
  // Where each text of the frame drawn last went, in layout units: a seam for the tests that
  // check every label fits its box in every language, and that find a button by its label.
  // Null in the program.
  struct placedText {
    std::string s;
    double x, y, w, h;
    std::optional<region> button;       // the button whose label it is
    std::array<double, 4> buttonBox{};  // that button's x, y, w and h as painted
    bool on = false;                    // that button takes clicks
  };
  std::vector<placedText>* placed = nullptr;
  // The wraps and fits kept from frame to frame, so a text that has not changed is not laid
  // out again; emptied whole when it grows past a few hundred entries.
  struct layoutKey {
    bool wrap;
    std::string s;
    double size, w, k;
    fontKind kind;
    size_t ends = 0;  // for a text too long to keep whole: s holds its two ends, the first this long
    auto operator<=>(const layoutKey&) const = default;
  };
  std::map<layoutKey, std::vector<std::string>> layouts;
  size_t layoutBytes = 0;  // of the keys' texts
  uint64_t shaped = 0;     // bytes handed to the shaper, read by tests and benchmarks

  // --- text ------------------------------------------------------------------------------
  face& faceFor(double size, fontKind kind);
  // The characters of `s` that no face has, which draw as the font's empty box.
  std::u32string missingGlyphs(std::string_view s, double size, fontKind kind);
  // Fallback face i at `px` device pixels: the embedded fallbackSrcs, then the system's
  // (ui/fallback.h); null when there is none, or it cannot be read.
  face* fallbackFace(double px, size_t i);
  void text(cairo_t* dst, std::string_view s, double x, double y, double size, fontKind kind, colour c);
  double width(std::string_view s, double size, fontKind kind);
  std::vector<std::string> wrap(std::string_view s, double size, fontKind kind, double w);
  std::string fit(std::string_view s, double size, fontKind kind, double w);
  std::vector<std::string> wrapAfresh(std::string_view s, double size, fontKind kind, double w);
  std::string fitAfresh(std::string_view s, double size, fontKind kind, double w);
  // The longest start of `s` that fits in w, with "…" when cut: a path or "file:line:" stays.
  std::string clip(std::string_view s, double size, fontKind kind, double w);

  // --- shapes and controls ---------------------------------------------------------------
  void rect(cairo_t* dst, double x, double y, double w, double h, colour c);
  void round(cairo_t* dst, double x, double y, double w, double h, double r, colour c);
  void dot(cairo_t* dst, double x, double y, colour c);
  // A button: painted, its label fitted inside it, and (when on) its region registered with
  // the action a click or Enter on it runs.
  void button(cairo_t* dst, double x, double y, double w, double h, std::string_view label, bool primary, bool on,
              std::function<void()> fn, role use = role::plain);
  // A region that is no button (a card, a tick box with its label): registered, hovered.
  void area(region r, std::function<void()> fn);
  void ring(cairo_t* dst, region r);
  void card(cairo_t* dst, double y, double h, std::string_view label);
  // Whether the cursor is over r.
  bool under(region r) const { return r.contains(cursor.first, cursor.second); }
};

}  // namespace ui

// colour with d added to red, green and blue (clamped), alpha 255.
colour lighten(colour c, int d);
