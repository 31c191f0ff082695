// The drawing kit's calls (ui/kit.h): faces made from font data in memory, shaping with the
// fallback chain, the kept layouts, and the shapes and controls; a button registers its region
// as it paints.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <cairo-ft.h>
#include <hb-ot.h>

#include <cmath>
#include <numbers>

#include "ui/kit.h"

#include <algorithm>

#include "app/app.h"
#include "base/text.h"
#include "ui/face.h"
#include "ui/fallback.h"

face::~face() {
  if (buf) hb_buffer_destroy(buf);
  if (hb) hb_font_destroy(hb);
  // cairo may keep the font face (and so the FreeType face) alive in its caches after this.
  if (scaled) cairo_scaled_font_destroy(scaled);
}

fontFaces::~fontFaces() {
  if (hb) hb_face_destroy(hb);
  // The FreeType face is freed by the font face's own destroy hook (see openFont).
  if (cairo)
    cairo_font_face_destroy(cairo);
  else if (ft)
    FT_Done_Face(ft);
}

namespace ui {

static const cairo_user_data_key_t ftKey{};

static FT_Library freetype() {
  static FT_Library lib = [] {
    // A static cairo on Windows sets its locks up on its first surface; a font face made
    // before any surface waits on a lock that was never made.
    cairo_surface_destroy(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  return lib;
}

// A font's faces from its data in memory or, with `file`, from a font file; null when
// FreeType cannot read it. One FreeType face serves every size: cairo sets its size for each
// scaled font as it loads that font's glyphs.
static std::unique_ptr<fontFaces> openFont(std::string_view data, const fontFile* file) {
  auto f = std::make_unique<fontFaces>();
  FT_Error e = file ? FT_New_Face(freetype(), file->path.c_str(), file->index, &f->ft)
                    : FT_New_Memory_Face(freetype(), reinterpret_cast<const FT_Byte*>(data.data()),
                                         static_cast<FT_Long>(data.size()), 0, &f->ft);
  if (e) {
    f->ft = nullptr;
    return nullptr;
  }
  f->cairo = cairo_ft_font_face_create_for_ft_face(f->ft, 0);
  // Should cairo fail to take the hook (out of memory), the FreeType face is kept for the run.
  cairo_font_face_set_user_data(f->cairo, &ftKey, f->ft, [](void* p) { FT_Done_Face(static_cast<FT_Face>(p)); });
  hb_blob_t* blob =
      file ? hb_blob_create_from_file(file->path.c_str())
           : hb_blob_create(data.data(), static_cast<unsigned>(data.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  f->hb = hb_face_create(blob, file ? static_cast<unsigned>(file->index) : 0);
  hb_blob_destroy(blob);
  return f;
}

// Font `slot`'s faces, opened at its first use; null for one that cannot be read.
static fontFaces* fontOf(kit& a, int slot, std::string_view data, const fontFile* file) {
  auto [it, added] = a.fonts.try_emplace(slot);
  if (added) it->second = openFont(data, file);
  return it->second.get();
}

// A face at `px` device pixels over a font's faces.
static std::shared_ptr<face> makeFace(double px, const fontFaces* font) {
  if (!font) return nullptr;
  auto f = std::make_shared<face>();
  f->px = px;
  f->ft = font->ft;
  cairo_matrix_t fm, id;
  cairo_matrix_init_scale(&fm, f->px, f->px);
  cairo_matrix_init_identity(&id);
  cairo_font_options_t* opt = cairo_font_options_create();
  cairo_font_options_set_antialias(opt, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(opt, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_OFF);
  f->scaled = cairo_scaled_font_create(font->cairo, &fm, &id, opt);
  cairo_font_options_destroy(opt);
  f->hb = hb_font_create(font->hb);
  int scale = static_cast<int>(std::lround(f->px * 64));
  hb_font_set_scale(f->hb, scale, scale);
  hb_font_extents_t ext{};
  hb_font_get_h_extents(f->hb, &ext);
  f->ascent = ext.ascender / 64.0;
  f->buf = hb_buffer_create();
  return f;
}

fontData embeddedFonts() {
  return {{embedded_font_regular(), embedded_font_bold(), embedded_font_mono()},
          {embedded_font_symbols(), embedded_font_symbols2()}};
}

kit::kit(const fontData& fonts) : srcs(fonts.srcs), fallbackSrcs(fonts.fallbackSrcs) {}
kit::~kit() = default;

void kit::scaleTo(double scale) {
  if (scale != k) faces.clear();
  k = scale;
}

void kit::beginFrame() {
  nextHits.clear();
  if (placed) placed->clear();
  hover = false;
}

face& kit::faceFor(double size, fontKind kind) {
  std::pair<int, int> key{static_cast<int>(std::trunc(4 * (size * k))), kind};
  if (auto it = faces.find(key); it != faces.end()) return *it->second;
  std::shared_ptr<face> f = makeFace(size * k, fontOf(*this, kind, srcs[kind], nullptr));
  face& ref = *f;
  faces.emplace(key, std::move(f));
  return ref;
}

// Fallback faces share the cache, keyed past the three fonts; one that cannot be read is
// remembered as missing.
static constexpr int fallbackKey = 100;

face* kit::fallbackFace(double px, size_t i) {
  int slot = fallbackKey + static_cast<int>(i);
  std::pair<int, int> key{static_cast<int>(std::trunc(4 * px)), slot};
  if (auto it = faces.find(key); it != faces.end()) return it->second.get();
  std::shared_ptr<face> f;
  size_t own = fallbackSrcs.size();
  if (i < own) {
    if (!fallbackSrcs[i].empty()) f = makeFace(px, fontOf(*this, slot, fallbackSrcs[i], nullptr));
  } else if (const auto& sys = systemFallbacks(); i - own < sys.size()) {
    f = makeFace(px, fontOf(*this, slot, {}, &sys[i - own]));
  }
  face* p = f.get();
  faces.emplace(key, std::move(f));
  return p;
}

// Shapes the bytes [from, from + len) of a line in `f` alone, the rest of it as context.
static void shapeRun(face& f, std::string_view s, size_t from, size_t len, std::vector<shapedGlyph>& out) {
  hb_buffer_clear_contents(f.buf);
  hb_buffer_add_utf8(f.buf, s.data(), static_cast<int>(s.size()), static_cast<unsigned>(from), static_cast<int>(len));
  hb_buffer_set_direction(f.buf, HB_DIRECTION_LTR);
  hb_buffer_set_script(f.buf, HB_SCRIPT_LATIN);
  hb_buffer_set_language(f.buf, hb_language_from_string("en", 2));
  hb_shape(f.hb, f.buf, nullptr, 0);
  unsigned n = hb_buffer_get_length(f.buf);
  auto* info = hb_buffer_get_glyph_infos(f.buf, nullptr);
  auto* pos = hb_buffer_get_glyph_positions(f.buf, nullptr);
  for (unsigned i = 0; i < n; i++)
    out.push_back({info[i].codepoint, pos[i].x_advance, pos[i].x_offset, pos[i].y_offset, info[i].cluster, &f});
}

// Joiners and variation selectors stay with the character before them.
static bool joins(char32_t c) { return c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF); }

// Shapes one line into f.glyphs; the characters `f` has no glyph for are shaped in the first
// fallback face that has them, those no face has stay the font's empty box. Advances and
// offsets come back in 26.6 device pixels.
static unsigned shape(kit& a, face& f, std::string_view s) {
  a.shaped += s.size();
  f.glyphs.clear();
  shapeRun(f, s, 0, s.size(), f.glyphs);
  if (std::none_of(f.glyphs.begin(), f.glyphs.end(), [](const shapedGlyph& g) { return g.index == 0; }))
    return static_cast<unsigned>(f.glyphs.size());
  std::vector<shapedGlyph> primary = std::move(f.glyphs), out;
  size_t chain = a.fallbackSrcs.size() + systemFallbacks().size();
  for (size_t g = 0; g < primary.size();) {
    if (primary[g].index != 0) {
      out.push_back(primary[g++]);
      continue;
    }
    size_t h = g;
    uint32_t from = primary[g].cluster;
    while (h < primary.size() && primary[h].index == 0) from = std::min(from, primary[h++].cluster);
    size_t to = h < primary.size() ? primary[h].cluster : s.size();
    // The missing run, character by character, in runs of the face that has each.
    face* runFace = nullptr;
    size_t runFrom = from;
    auto flush = [&](size_t end) {
      if (end > runFrom) shapeRun(runFace ? *runFace : f, s, runFrom, end - runFrom, out);
      runFrom = end;
    };
    for (size_t i = from; i < to;) {
      size_t at = i;
      char32_t c = nextRune(s, i);
      face* by = nullptr;
      if (joins(c) && at > from) {
        by = runFace;
      } else {
        for (size_t fi = 0; fi < chain && !by; fi++)
          if (face* ff = a.fallbackFace(f.px, fi); ff && FT_Get_Char_Index(ff->ft, c)) by = ff;
      }
      if (by != runFace) {
        flush(at);
        runFace = by;
      }
    }
    flush(to);
    g = h;
  }
  f.glyphs = std::move(out);
  return static_cast<unsigned>(f.glyphs.size());
}

static void setColour(cairo_t* dst, colour c) {
  cairo_set_source_rgba(dst, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// Paints what `shape` left in the face, its first glyph's origin at device (px, top), each
// run of glyphs in the face that shaped it, all on the line's own baseline.
static void paintShaped(cairo_t* dst, face& f, unsigned n, double px, double top, colour c) {
  static thread_local std::vector<cairo_glyph_t> glyphs;
  glyphs.resize(n);
  double base = top + f.ascent;
  for (unsigned i = 0; i < n; i++) {
    const shapedGlyph& g = f.glyphs[i];
    glyphs[i].index = g.index;
    glyphs[i].x = px + g.dx / 64.0;
    glyphs[i].y = base - g.dy / 64.0;
    px += g.advance / 64.0;
  }
  setColour(dst, c);
  for (unsigned i = 0; i < n;) {
    unsigned j = i;
    while (j < n && f.glyphs[j].by == f.glyphs[i].by) j++;
    cairo_set_scaled_font(dst, f.glyphs[i].by->scaled);
    cairo_show_glyphs(dst, glyphs.data() + i, static_cast<int>(j - i));
    i = j;
  }
}

static int64_t advance(face& f, unsigned n) {
  int64_t w = 0;
  for (unsigned g = 0; g < n; g++) w += f.glyphs[g].advance;
  return w;
}

std::u32string kit::missingGlyphs(std::string_view s, double size, fontKind kind) {
  face& f = faceFor(size, kind);
  unsigned n = shape(*this, f, s);
  std::u32string out;
  for (unsigned i = 0; i < n; i++) {
    if (f.glyphs[i].index != 0) continue;
    size_t at = f.glyphs[i].cluster;
    out += nextRune(s, at);
  }
  return out;
}

std::string kit::clip(std::string_view s, double size, fontKind kind, double w) {
  // No row shows more than this of a line, in any face; a line of megabytes is never shaped.
  constexpr size_t headBytes = 2048;
  std::string_view t = s.substr(0, std::min(s.size(), headBytes));
  if (t.size() < s.size()) t = t.substr(0, utf8Cut(t));
  face& f = faceFor(size, kind);
  const std::string_view dots = "\u2026";
  int64_t limit = static_cast<int64_t>(std::floor(w * k * 64));
  int64_t room = limit - advance(f, shape(*this, f, dots));
  unsigned n = shape(*this, f, t);
  if (t.size() == s.size() && advance(f, n) <= limit) return std::string(s);
  int64_t sum = 0;
  size_t cut = 0;
  for (unsigned i = 0; i < n; i++) {
    if (sum + f.glyphs[i].advance > room) {
      cut = f.glyphs[i].cluster;
      break;
    }
    sum += f.glyphs[i].advance;
    cut = i + 1 < n ? f.glyphs[i + 1].cluster : t.size();
  }
  return std::string(t.substr(0, cut)).append(dots);
}

void kit::text(cairo_t* dst, std::string_view s, double x, double y, double size, fontKind kind, colour c) {
  if (s.empty()) return;
  face& f = faceFor(size, kind);
  unsigned n = shape(*this, f, s);
  if (placed) placed->push_back({std::string(s), x, y, advance(f, n) / 64.0 / k, 1.25 * size, {}});
  paintShaped(dst, f, n, x * k, y * k, c);
}

double kit::width(std::string_view s, double size, fontKind kind) {
  face& f = faceFor(size, kind);
  double widest = 0;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); i++) {
    if (i < s.size() && s[i] != '\n') continue;
    widest = std::max(widest, advance(f, shape(*this, f, s.substr(start, i - start))) / 64.0);
    start = i + 1;
  }
  return widest / k;
}

// The kept result of a wrap or fit, or null; `keep` stores one, and empties the store when
// it holds too many or too long keys (a line of output growing every frame makes a new one
// each time). A wrap of a text longer than keptText is never kept: the key would copy and
// compare it whole every frame.
static constexpr size_t keptLayouts = 256, keptText = 64 << 10, keptBytes = 1 << 20;

static const std::vector<std::string>* kept(kit& a, const kit::layoutKey& key) {
  auto it = a.layouts.find(key);
  return it == a.layouts.end() ? nullptr : &it->second;
}

static void keep(kit& a, kit::layoutKey key, std::vector<std::string> lines) {
  if (a.layouts.size() >= keptLayouts || a.layoutBytes + key.s.size() > keptBytes) {
    a.layouts.clear();
    a.layoutBytes = 0;
  }
  a.layoutBytes += key.s.size();
  a.layouts.emplace(std::move(key), std::move(lines));
}

std::vector<std::string> kit::wrap(std::string_view s, double size, fontKind kind, double w) {
  if (s.size() > keptText) return wrapAfresh(s, size, kind, w);
  layoutKey key{true, std::string(s), size, w, k, kind};
  if (auto* lines = kept(*this, key)) return *lines;
  std::vector<std::string> lines = wrapAfresh(s, size, kind, w);
  keep(*this, std::move(key), lines);
  return lines;
}

std::vector<std::string> kit::wrapAfresh(std::string_view s, double size, fontKind kind, double w) {
  std::vector<std::string> lines;
  for (auto& para : split(s, '\n')) {
    // Words are runs of anything but white space; runs of white space act as one separator.
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i < para.size();) {
      size_t at = i;
      if (isSpaceRune(nextRune(para, i))) {
        if (!word.empty()) words.push_back(std::move(word)), word.clear();
      } else {
        word.append(para, at, i - at);
      }
    }
    if (!word.empty()) words.push_back(std::move(word));
    // The candidate "line so far, a space, the next word" is always a run of the paragraph
    // with its words joined by single spaces, so that text is shaped once and each candidate
    // is measured from the advances of its own glyphs (kerning never pairs a glyph with a
    // space in our faces; a test holds every candidate to shaping it alone).
    std::string joined = join(words, " ");
    std::vector<size_t> starts;
    for (size_t i = 0, at = 0; i < words.size(); at += words[i].size() + 1, i++) starts.push_back(at);
    face& f = faceFor(size, kind);
    unsigned n = shape(*this, f, joined);
    const std::vector<shapedGlyph>& gs = f.glyphs;
    // before[i]: the advance of every glyph ahead of word i; ends[i]: through the end of word i.
    std::vector<int64_t> before(words.size()), ends(words.size());
    int64_t sum = 0;
    size_t g = 0;
    for (size_t i = 0; i < words.size(); i++) {
      for (; g < n && gs[g].cluster < starts[i]; g++) sum += gs[g].advance;
      before[i] = sum;
      int64_t e = sum;
      for (size_t h = g; h < n && gs[h].cluster < starts[i] + words[i].size(); h++) e += gs[h].advance;
      ends[i] = e;
    }
    auto span = [&](size_t from, size_t to) { return (ends[to] - before[from]) / 64.0 / k; };
    std::string cur;
    size_t first = 0;
    for (size_t i = 0; i < words.size(); i++) {
      if (!cur.empty() && span(first, i) > w) {
        lines.push_back(cur);
        cur = words[i];
        first = i;
      } else {
        if (cur.empty()) first = i;
        cur = cur.empty() ? words[i] : cur + " " + words[i];
      }
    }
    lines.push_back(cur);
  }
  return lines;
}

// The rule tries every count of kept characters from all but one of the text (half of it at
// each end) down to 2 and takes the first candidate that fits, so a cut line fills its width: shaping each in turn is
// quadratic in the text's length, seconds a frame for one long output line. A candidate only grows wider as it keeps
// more, so the first that fits is the widest that fits, found here by doubling and then halving. A text of more than
// fitWhole bytes is read by its ends alone, never decoded whole; should its head fit the row (invisible characters
// only) it is shortened all the same.
static constexpr size_t fitWhole = 64 << 10;

// The two ends of a text past fitWhole that fit reads, each cut at a character's start.
static std::pair<std::string_view, std::string_view> endsOf(std::string_view s) {
  auto start = [&](size_t i) {  // the first byte of the character holding byte i
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) i--;
    return i;
  };
  return {s.substr(0, start(fitWhole / 2)), s.substr(start(s.size() - fitWhole / 2))};
}

std::string kit::fit(std::string_view s, double size, fontKind kind, double w) {
  // A longer text is kept by its ends, all that fitAfresh reads of it: a line of megabytes
  // is measured once, not every frame, and its key is never a copy of it whole.
  layoutKey key{false, {}, size, w, k, kind};
  if (s.size() > fitWhole) {
    auto [head, tail] = endsOf(s);
    key.s.assign(head).append(tail);
    key.ends = head.size();
  } else {
    key.s = s;
  }
  if (auto* t = kept(*this, key)) return t->front();
  std::string t = fitAfresh(s, size, kind, w);
  keep(*this, std::move(key), {t});
  return t;
}

std::string kit::fitAfresh(std::string_view s, double size, fontKind kind, double w) {
  std::vector<char32_t> all, head, tail;
  size_t most;  // the most characters a candidate keeps at each end
  bool fits;    // whether the whole text fits
  if (s.size() <= fitWhole) {
    all = runes(s);
    if (all.size() / 2 <= 4) return std::string(s);
    if (width(s, size, kind) <= w) return std::string(s);
    most = (all.size() - 1) / 2;
    fits = false;
  } else {
    auto [first, last] = endsOf(s);
    head = runes(first);
    tail = runes(last);
    most = std::min(head.size(), tail.size());
    fits = width(first, size, kind) <= w;
  }
  const std::vector<char32_t>& a = s.size() <= fitWhole ? all : head;
  const std::vector<char32_t>& z = s.size() <= fitWhole ? all : tail;
  auto cut = [&](size_t b) {
    return fromRunes(a.data(), a.data() + b) + " \u2026 " + fromRunes(z.data() + z.size() - b, z.data() + z.size());
  };
  auto ok = [&](size_t b) { return width(cut(b), size, kind) <= w; };
  if (fits) return cut(most);
  if (!ok(2)) return cut(2);  // nothing fits: the last candidate, unchecked
  size_t lo = 2, hi = 0;      // cut(lo) fits; cut(hi) does not, once hi is known
  for (size_t b = 4; !hi; b *= 2) {
    if (b >= most) {
      if (ok(most)) return cut(most);
      hi = most;
    } else if (ok(b)) {
      lo = b;
    } else {
      hi = b;
    }
  }
  while (hi - lo > 1) {
    size_t mid = lo + (hi - lo) / 2;
    (ok(mid) ? lo : hi) = mid;
  }
  return cut(lo);
}

void kit::rect(cairo_t* dst, double x, double y, double w, double h, colour c) {
  if (w <= 0 || h <= 0) return;
  cairo_rectangle(dst, x * k, y * k, w * k, h * k);
  setColour(dst, c);
  cairo_fill(dst);
}

// A rounded rectangle's outline in device units, as one closed path.
static void roundPath(cairo_t* dst, double X, double Y, double W, double H, double D) {
  cairo_arc(dst, X + W - D, Y + D, D, -std::numbers::pi / 2, 0);
  cairo_arc(dst, X + W - D, Y + H - D, D, 0, std::numbers::pi / 2);
  cairo_arc(dst, X + D, Y + H - D, D, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(dst, X + D, Y + D, D, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(dst);
}

static void disc(cairo_t* dst, double cx, double cy, double r, colour c) {
  if (r <= 0) return;
  cairo_new_sub_path(dst);
  cairo_arc(dst, cx, cy, r, 0, 2 * std::numbers::pi);
  setColour(dst, c);
  cairo_fill(dst);
}

// The union of the two rectangles and four corner circles is a rounded rectangle, so it is
// filled as one path: the same pixels as painting the six pieces, at a sixth of the fills.
void kit::round(cairo_t* dst, double x, double y, double w, double h, double r, colour c) {
  double d = std::min({r, h / 2, w / 2});
  if (w <= 0 || h <= 0) return;
  if (d <= 0) return rect(dst, x, y, w, h, c);
  double X = x * k, Y = y * k, W = w * k, H = h * k, D = d * k;
  cairo_new_path(dst);
  roundPath(dst, X, Y, W, H, D);
  setColour(dst, c);
  cairo_fill(dst);
}

void kit::dot(cairo_t* dst, double x, double y, colour c) { disc(dst, x * k, y * k, 5 * k, c); }

// The room a button keeps between its label and each of its sides.
static constexpr double buttonPad = 10;

static region regionOf(double x, double y, double w, double h) {
  int ax = static_cast<int>(std::trunc(x)), bx = static_cast<int>(std::trunc(x + w));
  int ay = static_cast<int>(std::trunc(y)), by = static_cast<int>(std::trunc(y + h));
  return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

void kit::button(cairo_t* dst, double x, double y, double w, double h, std::string_view label, bool primary, bool on,
                 std::function<void()> fn, role use) {
  colour fill = primary ? accent : edge, lab = primary ? rgb(0xffffff) : ink;
  region r = regionOf(x, y, w, h);
  if (!on) {
    fill = panel;
    lab = dim;
  } else if (under(r)) {
    hover = true;
    fill = lighten(fill, 24);
  }
  round(dst, x, y, w, h, 8, fill);
  double size = h >= 50 ? 18 : 15;
  fontKind kind = primary ? fontBold : fontRegular;
  // One shaping both centres and paints the label (a single line, so its width is its advance).
  // A label wider than its button (a translation, a long name) is shortened to fit inside
  // the padding rather than painted over the button's edges.
  if (!label.empty() && label.find('\n') == std::string_view::npos) {
    face& f = faceFor(size, kind);
    unsigned n = shape(*this, f, label);
    double lw = advance(f, n) / 64.0 / k;
    std::string fitted;
    if (lw > w - 2 * buttonPad) {
      fitted = fit(label, size, kind, w - 2 * buttonPad);
      n = shape(*this, f, fitted);
      lw = advance(f, n) / 64.0 / k;
      label = fitted;
    }
    if (placed)
      placed->push_back(
          {std::string(label), x + (w - lw) / 2, y + (h - 1.25 * size) / 2, lw, 1.25 * size, r, {x, y, w, h}, on});
    paintShaped(dst, f, n, (x + (w - lw) / 2) * k, (y + (h - 1.25 * size) / 2) * k, lab);
  } else {
    text(dst, label, x + (w - width(label, size, kind)) / 2, y + (h - 1.25 * size) / 2, size, kind, lab);
  }
  if (on) nextHits.push_back(hit{r, std::move(fn), use});
}

void kit::ring(cairo_t* dst, region r) {
  // 2 units wide, 3 units clear of the region, so it reads beside an accent fill too.
  double x = r.x0 - 4, y = r.y0 - 4, w = r.x1 - r.x0 + 8, h = r.y1 - r.y0 + 8, rad = 12;
  cairo_save(dst);
  cairo_new_sub_path(dst);
  roundPath(dst, x * k, y * k, w * k, h * k, rad * k);
  setColour(dst, accent);
  cairo_set_line_width(dst, 2 * k);
  cairo_stroke(dst);
  cairo_restore(dst);
}

void kit::card(cairo_t* dst, double y, double h, std::string_view label) {
  round(dst, margin, y, contentWidth, h, 10, panel);
  text(dst, label, margin + 20, y + 16, 12, fontBold, dim);
}

void kit::area(region r, std::function<void()> fn) {
  if (under(r)) hover = true;
  nextHits.push_back(hit{r, std::move(fn)});
}

}  // namespace ui

colour lighten(colour c, int d) {
  auto ch = [d](uint8_t v) { return static_cast<uint8_t>(std::clamp(int(v) + d, 0, 255)); };
  return colour{ch(c.r), ch(c.g), ch(c.b), 255};
}
