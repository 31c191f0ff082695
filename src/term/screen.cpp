// The screen behind term::Screen. libvterm's state layer moves the cursor and calls back for
// every change of the cells; the cells live here, rows behind an index so that a scroll moves
// indexes rather than cells (a flood of short lines costs one row's clearing per line feed).
// libvterm 0.1 keeps no note of which rows autowrapped, so this file keeps it: a glyph put at
// column 0 right after one that reached the last column, with the cursor not moved between,
// is a wrap; a line feed from a row ends it, as in a terminal.
#include "term/screen.h"

#include <vterm.h>

#include <algorithm>
#include <cstring>

#include "base/text.h"

namespace term {
namespace {

struct cell {
  char32_t ch[3] = {0, 0, 0};  // 0 first: blank
  int8_t width = 1;            // 0: the right half of a wide character on the left
  tint t = tint::plain;
};

struct row {
  std::vector<cell> cells;
  int used = 0;         // cells from here on are blank
  bool wraps = false;   // autowrapped into the next row
  bool drawn = false;   // drawn since the last takeDrawn or takeLive
  bool logged = false;  // in the log as it is now
  bool cached = false;
  line text;  // rendered, trailing blanks kept
  void blank() {
    std::fill(cells.begin(), cells.begin() + used, cell{});
    used = 0;
    wraps = false;
    cached = false;
    logged = false;
  }
  void changed() {
    drawn = true;
    cached = false;
    logged = false;
  }
};

void rstrip(line& l) {
  size_t n = l.text.size();
  while (n > 0 && l.text[n - 1] == ' ') --n;
  l.text.resize(n);
  while (!l.tints.empty() && l.tints.back().from >= n) l.tints.pop_back();
  if (!l.tints.empty() && l.tints.back().to > n) l.tints.back().to = static_cast<uint32_t>(n);
}

// Appends `src` to `dst`, whole characters only, `dst` never past `max` bytes.
void appendCapped(line& dst, const line& src, size_t max) {
  size_t base = dst.text.size();
  if (base >= max) return;
  size_t take = std::min(src.text.size(), max - base);
  while (take < src.text.size() && take > 0 && (static_cast<unsigned char>(src.text[take]) & 0xC0) == 0x80) --take;
  dst.text.append(src.text, 0, take);
  for (const tintSpan& s : src.tints) {
    if (s.from >= take) break;
    tintSpan t{static_cast<uint32_t>(base + s.from), static_cast<uint32_t>(base + std::min<size_t>(s.to, take)), s.t};
    if (!dst.tints.empty() && dst.tints.back().to == t.from && dst.tints.back().t == t.t)
      dst.tints.back().to = t.to;
    else
      dst.tints.push_back(t);
  }
}

}  // namespace

struct Screen::impl {
  VTerm* vt = nullptr;
  VTermState* st = nullptr;
  int rows, cols;
  size_t maxLine;
  std::vector<row> store, savedStore;
  std::vector<int> order, savedOrder;  // order[screen row]: its index in store
  bool alt = false;
  tint pen = tint::plain;
  // A glyph reached the end of row pendRow (a store index); the cursor then stood at pendPos.
  bool pending = false;
  int pendRow = 0;
  VTermPos pendPos{0, 0};
  std::string log;
  std::vector<line> finished;
  line open;  // what scrolled off of a line that wrapped onto the screen's first row
  bool openActive = false;

  impl(int r, int c, size_t m) : rows(r), cols(c), maxLine(m) {
    fresh(store, order);
    vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(
        vt, [](const char*, size_t, void*) {}, nullptr);  // no answers
    st = vterm_obtain_state(vt);
    static const VTermStateCallbacks cbs = {
        .putglyph = [](VTermGlyphInfo* info, VTermPos pos, void* u) { return self(u).putglyph(info, pos); },
        .movecursor = [](VTermPos pos, VTermPos, int, void* u) { return self(u).movecursor(pos); },
        .scrollrect = [](VTermRect r, int down, int right, void* u) { return self(u).scrollrect(r, down, right); },
        .moverect = [](VTermRect dest, VTermRect src, void* u) { return self(u).moverect(dest, src); },
        .erase = [](VTermRect r, int, void* u) { return self(u).erase(r); },
        .initpen = [](void* u) { return self(u).pen = tint::plain, 1; },
        .setpenattr = [](VTermAttr a, VTermValue* v, void* u) { return self(u).setpenattr(a, v); },
        .settermprop = [](VTermProp p, VTermValue* v, void* u) { return self(u).settermprop(p, v); },
        .bell = nullptr,
        .resize = nullptr,
        .setlineinfo = nullptr,
    };
    vterm_state_set_callbacks(st, &cbs, this);
    vterm_state_reset(st, 1);
    for (row& r : store) r.drawn = false;  // the reset's erase drew nothing
  }
  ~impl() { vterm_free(vt); }
  static impl& self(void* u) { return *static_cast<impl*>(u); }

  void fresh(std::vector<row>& s, std::vector<int>& o) const {
    s.assign(rows, row{});
    for (row& r : s) r.cells.assign(cols, cell{});
    o.resize(rows);
    for (int i = 0; i < rows; ++i) o[i] = i;
  }
  row& at(int screenRow) { return store[order[screenRow]]; }

  const line& render(row& r) const {
    if (r.cached) return r.text;
    r.text.text.clear();
    r.text.tints.clear();
    for (int c = 0; c < r.used;) {
      const cell& x = r.cells[c];
      if (x.width == 0) {
        ++c;
        continue;
      }
      uint32_t from = static_cast<uint32_t>(r.text.text.size());
      if (x.ch[0] == 0) r.text.text.push_back(' ');
      for (int k = 0; k < 3 && x.ch[k]; ++k) appendUtf8(r.text.text, x.ch[k]);
      if (x.t != tint::plain && x.ch[0] != 0) {
        uint32_t to = static_cast<uint32_t>(r.text.text.size());
        auto& ts = r.text.tints;
        if (!ts.empty() && ts.back().to == from && ts.back().t == x.t)
          ts.back().to = to;
        else
          ts.push_back({from, to, x.t});
      }
      c += std::max<int>(1, x.width);
    }
    r.cached = true;
    return r.text;
  }

  // A row as log text: a row that wraps runs on into the next.
  void logRow(row& r, std::string& to) {
    line t = render(r);
    if (r.wraps) {
      to += t.text;
      return;
    }
    rstrip(t);
    to += t.text;
    to += '\n';
  }

  void push(row& r) {
    if (!r.logged) logRow(r, log);
    line t = render(r);
    if (r.wraps) {
      appendCapped(open, t, maxLine);
      openActive = true;
      return;
    }
    rstrip(t);
    line f = std::move(open);
    appendCapped(f, t, maxLine);
    finished.push_back(std::move(f));
    open = {};
    openActive = false;
  }

  int putglyph(VTermGlyphInfo* info, VTermPos pos) {
    if (pos.row < 0 || pos.row >= rows || pos.col < 0 || pos.col >= cols) return 1;
    row& r = at(pos.row);
    if (pending && pos.col == 0 && order[pos.row] != pendRow) store[pendRow].wraps = true;
    int w = std::clamp(info->width, 1, 2);
    if (pos.col + w > cols) w = 1;
    cell& x = r.cells[pos.col];
    if (x.width == 0 && pos.col > 0) r.cells[pos.col - 1] = cell{};  // half of a wide one goes
    if (x.width == 2 && w == 1 && pos.col + 1 < cols) r.cells[pos.col + 1] = cell{};
    x = cell{};
    for (int k = 0; k < 3 && info->chars[k]; ++k) x.ch[k] = info->chars[k];
    x.width = static_cast<int8_t>(w);
    x.t = pen;
    if (w == 2) r.cells[pos.col + 1] = cell{{0, 0, 0}, 0, tint::plain};
    r.used = std::max(r.used, pos.col + w);
    r.changed();
    int end = pos.col + w;
    pending = end >= cols - 1;
    pendRow = order[pos.row];
    pendPos = {pos.row, std::min(end, cols - 1)};
    return 1;
  }

  int movecursor(VTermPos pos) {
    if (pending && (pos.row != pendPos.row || pos.col != pendPos.col)) pending = false;
    return 1;
  }

  // Whole rows scroll by their indexes; a row leaving the top of the main screen is output.
  // Anything narrower is left to libvterm, which moves it through moverect and erase.
  int scrollrect(VTermRect rect, int down, int right) {
    if (right != 0 || rect.start_col != 0 || rect.end_col != cols) return 0;
    int top = rect.start_row, height = rect.end_row - rect.start_row;
    int n = std::min(std::abs(down), height);
    if (n == 0) return 1;
    if (down > 0) {
      for (int i = 0; i < n; ++i) {
        row& r = at(top + i);
        if (top == 0 && !alt) push(r);
        r.blank();
      }
      std::rotate(order.begin() + top, order.begin() + top + n, order.begin() + rect.end_row);
    } else {
      for (int i = 0; i < n; ++i) at(rect.end_row - 1 - i).blank();
      std::rotate(order.begin() + top, order.begin() + rect.end_row - n, order.begin() + rect.end_row);
    }
    for (int i = top; i < rect.end_row; ++i) at(i).drawn = true;
    return 1;
  }

  int moverect(VTermRect dest, VTermRect src) {
    int h = dest.end_row - dest.start_row, w = dest.end_col - dest.start_col;
    auto copyRow = [&](int i) {
      row& s = at(src.start_row + i);
      row& d = at(dest.start_row + i);
      std::memmove(&d.cells[dest.start_col], &s.cells[src.start_col], sizeof(cell) * w);
      d.used = std::min(cols, std::max(d.used, dest.start_col + w));
      d.changed();
    };
    if (dest.start_row <= src.start_row)
      for (int i = 0; i < h; ++i) copyRow(i);
    else
      for (int i = h - 1; i >= 0; --i) copyRow(i);
    return 1;
  }

  int erase(VTermRect rect) {
    for (int i = rect.start_row; i < rect.end_row; ++i) {
      row& r = at(i);
      if (rect.start_col == 0 && rect.end_col >= cols) {
        r.blank();
      } else {
        int to = std::min(rect.end_col, r.used);
        for (int c = rect.start_col; c < to; ++c) r.cells[c] = cell{};
        if (rect.end_col >= r.used) r.used = std::min(r.used, rect.start_col);
      }
      r.changed();
    }
    return 1;
  }

  int setpenattr(VTermAttr a, VTermValue* v) {
    if (a != VTERM_ATTR_FOREGROUND) return 1;
    VTermColor c = v->color;
    pen = tint::plain;
    if (VTERM_COLOR_IS_DEFAULT_FG(&c)) return 1;
    vterm_state_convert_color_to_rgb(st, &c);
    // Reds and yellows (oranges counted as yellow) of any palette; magenta and the rest plain.
    if (c.rgb.red >= 0x99 && c.rgb.blue < 0x80) pen = c.rgb.green < 0x80 ? tint::red : tint::yellow;
    return 1;
  }

  int settermprop(VTermProp p, VTermValue* v) {
    if (p != VTERM_PROP_ALTSCREEN || bool(v->boolean) == alt) return 1;
    alt = v->boolean;
    pending = false;
    if (alt) {
      savedStore.swap(store);
      savedOrder.swap(order);
      fresh(store, order);
    } else {
      store.swap(savedStore);
      order.swap(savedOrder);
      savedStore.clear();
      savedOrder.clear();
      for (row& r : store) r.drawn = true;
    }
    return 1;
  }

  std::string held, joined;  // the start of a character cut at the end of the last feed

  // libvterm 0.1 loses a character split between two writes, so its start is held back.
  void feed(std::string_view b) {
    if (!held.empty()) {
      joined.assign(held);
      joined.append(b);
      held.clear();
      b = joined;
    }
    size_t cut = utf8Cut(b);
    std::string rest(b.substr(cut));
    b = b.substr(0, cut);
    write(b);
    held = std::move(rest);
  }

  void write(std::string_view b) {
    // A line feed ends the cursor's row for good: the row it leaves does not wrap.
    while (!b.empty()) {
      const void* lf = std::memchr(b.data(), '\n', b.size());
      size_t n = lf ? static_cast<size_t>(static_cast<const char*>(lf) - b.data()) : b.size();
      if (n) vterm_input_write(vt, b.data(), n);
      if (!lf) break;
      VTermPos pos;
      vterm_state_get_cursorpos(st, &pos);
      if (pos.row >= 0 && pos.row < rows) at(pos.row).wraps = false;
      pending = false;
      vterm_input_write(vt, "\n", 1);
      b.remove_prefix(n + 1);
    }
  }

  int lastRow() const {
    VTermPos pos;
    vterm_state_get_cursorpos(st, &pos);
    int last = std::clamp(pos.row, 0, rows - 1);
    for (int r = rows - 1; r > last; --r)
      if (store[order[r]].used > 0) return r;
    return last;
  }

  // The live lines; `drawn` (when given) gets the indexes of those with a drawn row.
  std::vector<line> lines(std::vector<size_t>* drawn, bool clearDrawn) {
    std::vector<line> out;
    line cur = openActive ? open : line{};
    bool any = false;
    int last = lastRow();
    for (int i = 0; i <= last; ++i) {
      row& r = at(i);
      appendCapped(cur, render(r), maxLine);
      any = any || r.drawn;
      if (clearDrawn) r.drawn = false;
      if (r.wraps && i < last) continue;
      rstrip(cur);
      if (drawn && any) drawn->push_back(out.size());
      out.push_back(std::move(cur));
      cur = {};
      any = false;
    }
    return out;
  }
};

std::string Screen::commitLog() {
  VTermPos pos;
  vterm_state_get_cursorpos(p_->st, &pos);
  std::string s;
  for (int i = 0; i < std::clamp(pos.row, 0, p_->rows); ++i) {
    row& r = p_->at(i);
    if (r.logged) continue;
    p_->logRow(r, s);
    r.logged = true;
  }
  return s;
}

Screen::Screen(int rows, int cols, size_t maxLine) : p_(std::make_unique<impl>(rows, cols, maxLine)) {}
Screen::~Screen() = default;

void Screen::feed(std::string_view bytes) { p_->feed(bytes); }

std::string Screen::takeLog() {
  std::string s;
  s.swap(p_->log);
  return s;
}

std::vector<line> Screen::takeFinished() {
  std::vector<line> f;
  f.swap(p_->finished);
  return f;
}

std::vector<size_t> Screen::takeDrawn() {
  std::vector<size_t> d;
  p_->lines(&d, true);
  return d;
}

std::vector<line> Screen::live() const { return p_->lines(nullptr, false); }

std::vector<line> Screen::takeLive(std::vector<size_t>& drawn) {
  drawn.clear();
  return p_->lines(&drawn, true);
}

std::string Screen::liveLog() const {
  std::vector<std::string> rows;
  int last = p_->lastRow();
  for (int i = 0; i <= last; ++i) {
    row& r = p_->at(i);
    if (r.logged) continue;
    rows.emplace_back();
    p_->logRow(r, rows.back());
    if (i == last && r.wraps) rows.back() += '\n';
  }
  while (!rows.empty() && rows.back() == "\n") rows.pop_back();
  std::string s;
  for (const std::string& r : rows) s += r;
  return s;
}

}  // namespace term
