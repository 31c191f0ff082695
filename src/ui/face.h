// A font at one pixel size: the scaled font cairo paints with, the HarfBuzz font that
// shapes, and the ascent that places a line by its top. Made once per (size, font, scale)
// and kept for the run, over its font's faces.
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

// One font's faces, opened once and shared by all its sizes: FreeType's, cairo's over it
// (whose destroy hook frees the FreeType face) and HarfBuzz's. A face of one size holds its
// own references through its scaled font and its HarfBuzz font.
struct fontFaces {
  FT_Face ft = nullptr;
  cairo_font_face_t* cairo = nullptr;
  hb_face_t* hb = nullptr;
  fontFaces() = default;
  fontFaces(const fontFaces&) = delete;
  fontFaces& operator=(const fontFaces&) = delete;
  ~fontFaces();
};

struct face {
  FT_Face ft = nullptr;  // its font's, alive while `scaled` is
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
