// A font at one pixel size: the FreeType face cairo paints with, the HarfBuzz font that
// shapes, and the ascent that places a line by its top. Made once per (size, font, scale)
// and kept for the run.
#pragma once
#include <cairo.h>
#include <hb.h>

typedef struct FT_FaceRec_* FT_Face;

struct face {
  FT_Face ft = nullptr;
  cairo_font_face_t* cairoFace = nullptr;
  cairo_scaled_font_t* scaled = nullptr;
  hb_font_t* hb = nullptr;
  double px = 0;      // pixel size
  double ascent = 0;  // device pixels
  hb_buffer_t* buf = nullptr;  // reused for shaping
  face() = default;
  face(const face&) = delete;
  face& operator=(const face&) = delete;
  ~face();
};
