// The record's birth: fonts, the variable every child inherits, and the first project or
// the catalog. Nothing here draws or opens a window.
#include "app/app.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>

#include "base/text.h"

static noWindow quietWindow;

App::App() : commit(linkCommit), win(&quietWindow) {}
App::~App() = default;

void App::defer(action fn) {
  std::lock_guard<std::mutex> lock(mu);
  later.push_back(std::move(fn));
}

void App::show(screen s) {
  std::lock_guard<std::mutex> lock(mu);
  scr = s;
}

void App::setTitle(std::string t) {
  title = std::move(t);
  win->setTitle(title);
}

colour lighten(colour c, int d) {
  auto ch = [d](uint8_t v) { return static_cast<uint8_t>(std::clamp(int(v) + d, 0, 255)); };
  return colour{ch(c.r), ch(c.g), ch(c.b), 255};
}

// Parses a font the way the kit will load it, so a broken one stops the program at start.
static Status checkFont(std::string_view data, const char* name) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return fail(format("%s: FreeType did not start", name));
  FT_Face f;
  FT_Error e = FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(data.data()),
                                  static_cast<FT_Long>(data.size()), 0, &f);
  if (!e) FT_Done_Face(f);
  FT_Done_FreeType(lib);
  if (e) return fail(format("%s: not a font the program can read (FreeType error %d)", name, e));
  return {};
}

void markEnvironment() {
#if defined(_WIN32)
  _putenv_s("CORVANE_LAUNCHER", "1");
#else
  setenv("CORVANE_LAUNCHER", "1", 1);
#endif
}

Result<std::unique_ptr<App>> newApp(bool allGames) {
  auto a = std::make_unique<App>();
  a->srcs = {embedded_font_regular(), embedded_font_bold(), embedded_font_mono()};
  const char* names[] = {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf", "NotoMono-Regular.ttf"};
  for (int i = 0; i < 3; i++)
    if (auto r = checkFont(a->srcs[i], names[i]); !r) return fail(r.error());
  a->fallbackSrcs = {embedded_font_symbols(), embedded_font_symbols2()};
  const char* fallbackNames[] = {"DejaVuSansMono.ttf", "NotoSansSymbols2-Regular.ttf"};
  for (int i = 0; i < 2; i++)
    if (auto r = checkFont(a->fallbackSrcs[i], fallbackNames[i]); !r) return fail(r.error());
  markEnvironment();
  if (allGames) {
    auto rows = decodeCatalog(embedded_catalog());
    if (!rows) return fail(wrap("catalog.json: ", rows.error()));
    a->isBuilt.assign(rows->size(), false);
    a->games = std::move(*rows);
    a->toPicker();
  } else {
    auto m = decodeManifest(embedded_manifest());
    if (!m) return fail(wrap("launcher.json: ", m.error()));
    a->load(std::move(*m));
  }
  return a;
}
