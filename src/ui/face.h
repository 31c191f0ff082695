// A font at one pixel size: the FreeType face cairo paints with, the HarfBuzz font that
// shapes, and the ascent that places a line by its top. Made once per (size, font, scale)
// and kept for the run.
#pragma once
#include <cairo.h>
#include <hb.h>

#include <cstdint>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;
struct face;

// One glyph of a shaped line, with the face that paints it (the line's own or a fallback);
// advance and offsets in 26.6 device pixels, cluster the byte of the text it came from.
struct shapedGlyph {
  unsigned index = 0;
  int32_t advance = 0, dx = 0, dy = 0;
  uint32_t cluster = 0;
  face* by = nullptr;
};

struct face {
  FT_Face ft = nullptr;
  cairo_font_face_t* cairoFace = nullptr;
  cairo_scaled_font_t* scaled = nullptr;
  hb_font_t* hb = nullptr;
  double px = 0;                    // pixel size
  double ascent = 0;                // device pixels
  hb_buffer_t* buf = nullptr;       // reused for shaping
  std::vector<shapedGlyph> glyphs;  // what the last shaping in this face gave
  face() = default;
  face(const face&) = delete;
  face& operator=(const face&) = delete;
  ~face();
};
