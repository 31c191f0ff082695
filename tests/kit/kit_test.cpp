// The drawing kit, made on its own: the shortening and wrapping rules, the button's region and
// colours read back from a rendered image, what it places, placement at a fractional scale, and
// the face cache's keys.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <thread>

#include "base/text.h"
#include "support.h"
#include "ui/face.h"
#include "ui/kit.h"
#include "ui/fallback.h"

// A kit on its own, with the embedded fonts: no record, no window.
struct kit : ::testing::Test {
  ui::kit a;
};

TEST_F(kit, FitKeepsShortTextsAndShortensInTheMiddle) {
  EXPECT_EQ(a.fit("abcdefghi", 15, fontRegular, 5), "abcdefghi");      // nine characters: never shortened
  EXPECT_EQ(a.fit("abcdefghij", 15, fontRegular, 5), "ab \u2026 ij");  // ten, too wide: the last candidate
  EXPECT_EQ(a.fit("short", 15, fontRegular, 500), "short");
  std::string path = "/home/player/games/some/deep/folder/tree/with/many/levels/tidewright";
  std::string got = a.fit(path, 13, fontMono, 200);
  EXPECT_LE(a.width(got, 13, fontMono), 200);
  auto pos = got.find(" \u2026 ");
  ASSERT_NE(pos, std::string::npos);
  EXPECT_EQ(path.substr(0, pos), got.substr(0, pos));
  std::string tail = got.substr(pos + std::string(" \u2026 ").size());
  EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
  // Characters are counted as code points, so a multi-byte text is never cut inside one.
  std::string wide = "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
  EXPECT_EQ(runes(a.fit(wide, 15, fontRegular, 1)).size(), 7u);
}

// The shortening rule as written: every candidate from the longest down (all but one
// character kept), the first that fits; the last, 2 at each end, unchecked.
static std::string fitByTheRule(ui::kit& a, const std::string& s, double size, fontKind kind, double w) {
  std::vector<char32_t> r = runes(s);
  if (r.size() <= 9 || a.width(s, size, kind) <= w) return s;
  std::string t;
  for (size_t b = (r.size() - 1) / 2; b >= 2; b--) {
    t = fromRunes(r.data(), r.data() + b) + " \u2026 " + fromRunes(r.data() + r.size() - b, r.data() + r.size());
    if (a.width(t, size, kind) <= w) break;
  }
  return t;
}

// A line a little wider than its row keeps nearly all of it: the cut fills the row, short of
// it by less than the two characters the next candidate would add.
TEST_F(kit, ACutLineFillsItsWidth) {
  for (double times : {1.1, 1.5, 1.9}) {
    std::string line;
    while (a.width(line, 12, fontMono) < times * 796) line += "error: harbour_water.cpp:42: ";
    std::string got = a.fit(line, 12, fontMono, 796);
    ASSERT_NE(got.find(" \u2026 "), std::string::npos) << times;
    EXPECT_LE(a.width(got, 12, fontMono), 796) << times;
    EXPECT_GT(a.width(got, 12, fontMono), 796 - 2 * a.width("W", 12, fontMono)) << times;
  }
}

TEST_F(kit, FitGivesTheRulesCandidateForLongTexts) {
  std::string words;
  for (int i = 0; words.size() < 900; i++) words += "step " + std::to_string(i) + " of the build, ";
  const std::string texts[] = {
      "abcdefghij",
      "/home/player/games/some/deep/folder/tree/with/many/levels/tidewright",
      words,
      std::string(700, 'W') + std::string(700, 'i'),
      "\u00e9t\u00e9 \u4e2d\u6587\u5b57 " + words,
  };
  for (const std::string& t : texts)
    for (double w : {5.0, 60.0, 200.0, 796.0})
      for (fontKind kind : {fontRegular, fontMono})
        EXPECT_EQ(a.fit(t, 12, kind, w), fitByTheRule(a, t, 12, kind, w)) << t << " in " << w;
}

TEST_F(kit, FitOfAHugeLineKeepsItsEnds) {
  // A setup may print megabytes without a line end; the row shows its head and its tail.
  std::string line = "BEGIN" + std::string(3 << 20, 'x') + "\u00e9END";
  std::string got = a.fit(line, 12, fontMono, 796);
  EXPECT_LE(a.width(got, 12, fontMono), 796);
  auto pos = got.find(" \u2026 ");
  ASSERT_NE(pos, std::string::npos);
  EXPECT_EQ(got.substr(0, 5), "BEGIN");
  EXPECT_EQ(got.substr(got.size() - 5), "\u00e9END");
  EXPECT_GT(got.size(), 60u);  // as many characters as the row holds, not the last candidate
}

// A line of megabytes is kept by the ends the fit reads: asked again it shapes nothing, a
// change at either end is laid out afresh, and one growing every frame keeps the store small.
TEST_F(kit, AHugeLineIsKeptByItsEnds) {
  std::string line = "BEGIN" + std::string(3 << 20, 'x') + "END";
  auto row = a.fit(line, 12, fontMono, 796);
  uint64_t was = a.shaped;
  EXPECT_EQ(a.fit(line, 12, fontMono, 796), row);
  EXPECT_EQ(a.shaped, was);
  for (const std::string& changed : {"AEGIN" + line.substr(5), line.substr(0, line.size() - 3) + "ENd"}) {
    was = a.shaped;
    EXPECT_EQ(a.fit(changed, 12, fontMono, 796), a.fitAfresh(changed, 12, fontMono, 796));
    EXPECT_GT(a.shaped - was, 0u);
  }
  for (int i = 0; i < 100; i++) {
    line += "y";
    ASSERT_EQ(a.fit(line, 12, fontMono, 796), a.fitAfresh(line, 12, fontMono, 796));
    size_t bytes = 0;
    for (auto& [key, lines] : a.layouts) bytes += key.s.size();
    ASSERT_LE(bytes, size_t(1 << 20));
  }
}

TEST_F(kit, WrapRules) {
  EXPECT_EQ(a.wrap("", 15, fontRegular, 100), std::vector<std::string>{""});
  EXPECT_EQ(a.wrap("one\n\ntwo", 15, fontRegular, 500), (std::vector<std::string>{"one", "", "two"}));
  EXPECT_EQ(a.wrap("incomprehensibilities", 15, fontRegular, 10), std::vector<std::string>{"incomprehensibilities"});
  EXPECT_EQ(a.wrap("a  b\tc", 15, fontRegular, 500), std::vector<std::string>{"a b c"});
  auto lines = a.wrap("the quick brown fox jumps over the lazy dog", 15, fontRegular, 120);
  ASSERT_GT(lines.size(), 1u);
  for (auto& l : lines) EXPECT_LE(a.width(l, 15, fontRegular), 120) << l;
  EXPECT_EQ(join(lines, " "), "the quick brown fox jumps over the lazy dog");
}

// A wrap or fit asked again with the same text, size, face, width and scale is the kept one,
// shaped nothing; any other is laid out afresh and is what a fresh layout gives.
TEST_F(kit, LayoutsAreKeptUntilSomethingChanges) {
  const std::string para = "the quick brown fox jumps over the lazy dog, and then some more words";
  auto lines = a.wrap(para, 15, fontRegular, 120);
  auto row = a.fit(para, 12, fontMono, 200);
  uint64_t was = a.shaped;
  EXPECT_EQ(a.wrap(para, 15, fontRegular, 120), lines);
  EXPECT_EQ(a.fit(para, 12, fontMono, 200), row);
  EXPECT_EQ(a.shaped, was);
  struct change {
    double size, w, k;
    fontKind kind;
    std::string s;
  } changes[] = {
      {15, 200, 1, fontRegular, para}, {16, 120, 1, fontRegular, para},       {15, 120, 1, fontBold, para},
      {15, 120, 2, fontRegular, para}, {15, 120, 1, fontRegular, para + "!"},
  };
  for (auto& c : changes) {
    a.k = c.k;
    was = a.shaped;
    EXPECT_EQ(a.wrap(c.s, c.size, c.kind, c.w), a.wrapAfresh(c.s, c.size, c.kind, c.w));
    EXPECT_EQ(a.fit(c.s, c.size, c.kind, c.w), a.fitAfresh(c.s, c.size, c.kind, c.w));
    EXPECT_GT(a.shaped - was, 0u) << c.size << " " << c.w << " " << c.k << " " << c.kind;
  }
  a.k = 1;
  // Many more texts than it keeps: it starts over, stays small and stays right.
  for (int i = 0; i < 700; i++) {
    std::string t = "output line " + std::to_string(i) + " of a build that prints a great deal";
    ASSERT_EQ(a.fit(t, 12, fontMono, 100), a.fitAfresh(t, 12, fontMono, 100)) << t;
    ASSERT_LE(a.layouts.size(), 256u);
  }
}

TEST_F(kit, ButtonRegionIsTruncatedAndDisabledRegistersNothing) {
  canvas c;
  a.button(c.cr, 36.7, 10, 100.6, 30, "x", false, true, [] {});
  ASSERT_EQ(a.nextHits.size(), 1u);
  EXPECT_EQ(a.nextHits[0].r.x0, 36);
  EXPECT_EQ(a.nextHits[0].r.x1, 137);
  EXPECT_FALSE(a.nextHits[0].r.contains(137, 20));
  a.cursor = {60, 20};
  a.button(c.cr, 36, 10, 100, 30, "off", true, false, [] {});
  EXPECT_EQ(a.nextHits.size(), 1u);
  EXPECT_FALSE(a.hover);
}

// A button's label is placed with the button's region and box, which is what a test finds the
// button by; a region that is no button registers and hovers alike, and a frame starts empty.
TEST_F(kit, ButtonsAndAreasRegisterWhatTheyPlace) {
  canvas c;
  std::vector<ui::kit::placedText> placed;
  a.placed = &placed;
  a.cursor = {50, 60};
  a.button(c.cr, 20.5, 40, 120, 40, "Open", false, true, [] {});
  a.area({200, 40, 260, 80}, [] {});
  a.placed = nullptr;
  ASSERT_EQ(placed.size(), 1u);
  ASSERT_TRUE(placed[0].button);
  ASSERT_EQ(a.nextHits.size(), 2u);
  EXPECT_EQ(*placed[0].button, a.nextHits[0].r);
  EXPECT_EQ(placed[0].buttonBox, (std::array<double, 4>{20.5, 40, 120, 40}));
  EXPECT_EQ(placed[0].s, "Open");
  EXPECT_GT(placed[0].x, 20.5);
  EXPECT_LT(placed[0].x + placed[0].w, 140.5);
  EXPECT_TRUE(a.hover);  // over the button
  a.beginFrame();
  EXPECT_TRUE(a.nextHits.empty());
  EXPECT_FALSE(a.hover);
  a.cursor = {230, 60};
  a.area({200, 40, 260, 80}, [] {});
  EXPECT_TRUE(a.hover);  // over the area
  EXPECT_EQ(a.nextHits[0].kind, role::plain);
}

// A new scale makes the faces anew; the same scale keeps them.
TEST_F(kit, ScaleToKeepsTheFacesOfTheSameScale) {
  face* f = &a.faceFor(15, fontRegular);
  a.scaleTo(1);
  EXPECT_EQ(a.faces.size(), 1u);
  EXPECT_EQ(f, &a.faceFor(15, fontRegular));
  a.scaleTo(2);
  EXPECT_TRUE(a.faces.empty());
  EXPECT_NEAR(a.faceFor(15, fontRegular).px, 30, 1e-9);
}

TEST_F(kit, ButtonColoursUnderTheCursor) {
  canvas c;
  a.cursor = {40, 40};
  a.button(c.cr, 10, 10, 100, 40, "", false, true, [] {});
  EXPECT_EQ(c.at(50, 30), rgb(0x42495a));
  EXPECT_TRUE(a.hover);
  a.cursor = {240, 40};
  a.button(c.cr, 210, 10, 100, 40, "", true, true, [] {});
  EXPECT_EQ(c.at(250, 30), rgb(0xe84c44));
  a.button(c.cr, 410, 10, 100, 40, "", true, false, [] {});
  EXPECT_EQ(c.at(450, 30), panel);
  a.cursor = {-1, -1};
  a.button(c.cr, 610, 10, 100, 40, "", false, true, [] {});
  EXPECT_EQ(c.at(650, 30), edge);
}

TEST_F(kit, LabelSizeFollowsTheHeight) {
  // A label at 18 is taller than one at 15: count the label's inked rows.
  auto inkRows = [&](double h) {
    canvas c;
    a.button(c.cr, 10, 10, 300, h, "Hdpq", false, true, [] {});
    int rows = 0;
    for (int y = 10; y < 10 + h; y++) {
      bool inked = false;
      for (int x = 100; x < 220; x++) inked = inked || c.at(x, y).r > edge.r + 40;
      rows += inked;
    }
    return rows;
  };
  EXPECT_GT(inkRows(50), inkRows(49));
}

TEST_F(kit, PlacementAndFacesAtScale) {
  a.k = 1.5;
  canvas c(1.5);
  a.rect(c.cr, 36, 20, 10, 10, ink);
  EXPECT_EQ(c.at(54, 30), ink);
  EXPECT_EQ(c.at(53, 30), colour(0, 0, 0, 0));
  a.text(c.cr, "x", 36, 20, 15, fontRegular, ink);
  EXPECT_EQ(a.faces.count({90, 0}), 1u);
  face* f = &a.faceFor(15, fontRegular);
  EXPECT_EQ(f, &a.faceFor(15.1, fontRegular));  // 4 * 15.1 * 1.5 = 90.6: the same key, the same face
  EXPECT_NE(f, &a.faceFor(15.2, fontRegular));
  EXPECT_NEAR(a.faces.at({90, 0})->px, 22.5, 1e-9);
}

// The sizes of a font share one FreeType face, and each still paints at its own size: glyphs
// first loaded at 15 after the face painted at 30, and after a face of another size was made,
// come out as a kit that only ever drew at 15 paints them.
TEST_F(kit, SizesShareTheirFontAndPaintAtTheirOwnSize) {
  EXPECT_EQ(a.faceFor(15, fontRegular).ft, a.faceFor(30, fontRegular).ft);
  EXPECT_NE(a.faceFor(15, fontRegular).ft, a.faceFor(15, fontBold).ft);
  auto picture = [](ui::kit& k, std::string_view s) {
    canvas c;
    k.text(c.cr, s, 10, 10, 15, fontRegular, ink);
    cairo_surface_flush(c.s);
    const unsigned char* d = cairo_image_surface_get_data(c.s);
    return std::string(reinterpret_cast<const char*>(d), size_t(cairo_image_surface_get_stride(c.s)) * 580);
  };
  {
    canvas c;
    a.text(c.cr, "Wdpq", 10, 10, 30, fontRegular, ink);
  }
  (void)picture(a, "H");
  (void)a.faceFor(22, fontRegular);
  ui::kit alone;
  std::string want = picture(alone, "Wdpq");
  EXPECT_EQ(picture(a, "Wdpq"), want);
  EXPECT_NE(picture(alone, "Wdpb"), want);  // the pictures tell texts apart
}

TEST_F(kit, RoundGivesPillEndsAndLighten) {
  canvas c;
  a.round(c.cr, 36, 196, 828, 14, 7, ink);
  EXPECT_EQ(c.at(43, 202), ink);  // inside the left end's circle
  EXPECT_EQ(c.at(36, 196).a, 0);  // the corner stays empty
  EXPECT_EQ(lighten(rgb(0xfff0f0), 24), rgb(0xffffff));
  EXPECT_EQ(lighten(panel, 12), rgb(0x262b37));
}

// The wrap above measures candidates inside one shaped paragraph; it must give exactly what
// measuring each candidate alone gives, for every face and a wide mix of characters.
TEST_F(kit, WrapMatchesMeasuringEachCandidateAlone) {
  auto reference = [&](const std::string& para, double size, fontKind kind, double w) {
    std::vector<std::string> words, lines;
    std::string word;
    for (char c : para + " ")
      if (c == ' ') {
        if (!word.empty()) words.push_back(word), word.clear();
      } else {
        word += c;
      }
    std::string cur;
    for (auto& x : words) {
      if (!cur.empty() && a.width(cur + " " + x, size, kind) > w)
        lines.push_back(cur), cur = x;
      else
        cur = cur.empty() ? x : cur + " " + x;
    }
    lines.push_back(cur);
    return lines;
  };
  std::string chars =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:!?'\"()[]{}-_/\\&%$#@*+=<>|~`^";
  uint32_t seed = 7;
  auto rnd = [&] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7fff; };
  for (int t = 0; t < 300; t++) {
    std::string para;
    int words = 1 + rnd() % 30;
    for (int i = 0; i < words; i++) {
      if (i) para += " ";
      int len = 1 + rnd() % 9;
      for (int j = 0; j < len; j++) para += chars[rnd() % chars.size()];
    }
    fontKind kind = fontKind(t % 3);
    double w = 40 + rnd() % 400;
    EXPECT_EQ(a.wrap(para, 15, kind, w), reference(para, 15, kind, w)) << para << " at " << w;
  }
}

// The fallback chain: every character that real tools print (the recorded outputs) and that
// paths and titles hold has a glyph in some face. The embedded face covers box drawing,
// blocks, Braille and arrows everywhere; emoji and CJK come from the system's fonts, which
// the test machine has on Linux (Symbola, WenQuanYi Micro Hei through fontconfig).
TEST_F(kit, NoCharacterOfRealOutputDrawsAsABox) {
  const std::string embedded = "─━│┃╸╺█▏▌░▒▓⠋⠙⠹⠸⠼⠴⠦⠧⠇⠏←↑→↓↻✓✔✗✘•…‘’";
  std::string all = embedded;
#if !defined(_WIN32)
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       systemFallbacks().empty() && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_FALSE(systemFallbacks().empty());
  for (const char* name : {"tqdm_rich", "npm_install", "wrap", "cmake_ninja", "gcc_urls_st"}) {
    std::string t = readText(std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/term/" + name + ".tmux.txt");
    for (size_t i = 0; i < t.size();) {
      size_t at = i;
      if (nextRune(t, i) >= 0x80) all.append(t, at, i - at);
    }
  }
  all += "C:\\Games\\Zoë 漢字 フォルダ 폴더 ✅ ⚡ 🚀";
#endif
  for (fontKind kind : {fontRegular, fontBold, fontMono}) {
    std::u32string missing = a.missingGlyphs(all, 12, kind);
    EXPECT_TRUE(missing.empty()) << kind << ": " << fromRunes(missing.data(), missing.data() + missing.size());
  }
  // The embedded faces alone hold those, on every system.
  for (size_t i = 0; i < embedded.size();) {
    size_t at = i;
    char32_t c = nextRune(embedded, i);
    bool has = false;
    for (size_t f = 0; f < a.fallbackSrcs.size(); f++) has = has || FT_Get_Char_Index(a.fallbackFace(12, f)->ft, c);
    EXPECT_TRUE(has) << embedded.substr(at, i - at);
  }
  // The three fonts alone lack them: the check is of the chain.
  for (fontKind kind : {fontRegular, fontBold, fontMono}) {
    FT_Face own = a.faceFor(12, kind).ft;
    EXPECT_EQ(FT_Get_Char_Index(own, U'█'), 0u);
    EXPECT_EQ(FT_Get_Char_Index(own, U'⠋'), 0u);
  }
}

// A full block from the fallback face fills its cell, where the font's box is an outline.
TEST_F(kit, AFallbackGlyphIsPaintedInItsOwnFace) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
  cairo_t* cr = cairo_create(s);
  a.text(cr, "█", 10, 10, 16, fontMono, rgb(0xffffff));
  cairo_surface_flush(s);
  int lit = 0;
  const unsigned char* d = cairo_image_surface_get_data(s);
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 40; x++) lit += d[y * cairo_image_surface_get_stride(s) + 4 * x + 3] > 200;
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  EXPECT_GT(lit, 150);  // about 10 x 19 pixels of a 16-pixel block
}
