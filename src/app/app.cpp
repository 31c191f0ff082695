// The record's birth: the fonts checked, the variable every child inherits, and the first
// project or the catalog; and the window's title. Nothing here draws or opens a window.
#include "app/app.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>

#include "base/text.h"
#include "term/aside.h"

static noWindow quietWindow;

App::App() : commit(linkCommit), win(&quietWindow) {}
// A work still running gets a few seconds to end (a survey, a removal, a fetch's timeout, a
// build whose setup is being killed); one that takes longer (a folder dialog left open) is
// left to run on, its road here shut.
App::~App() {
  if (copyStop) copyStop->store(true);
  stopBuild();
  aside.close(std::chrono::seconds(10));
}

void App::stopBuild() {
  int pid = view.with([](buildView& v) {
    v.stop->store(true);  // an unpacking build lets go of its archive
    return v.pid;
  });
  if (pid != 0) term::KillAside(pid);
}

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

std::string windowTitle(titleOf kind, std::string_view project) {
  switch (kind) {
    case titleOf::catalog:
      return "Corvane launcher " + std::string(version);
    case titleOf::edition:
      return std::string(project) + " \u2014 corvane installer " + std::string(version);
    case titleOf::picked:
      break;
  }
  return std::string(project) + " \u2014 corvane launcher " + std::string(version);
}

// Parses a font the way the kit will load it, so a broken one stops the program at start.
static Status checkFont(std::string_view data, const char* name) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return fail(format("%s: FreeType did not start", name));
  FT_Face f;
  FT_Error e =
      FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(data.data()), static_cast<FT_Long>(data.size()), 0, &f);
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
  // The kit makes its faces from these (ui/kit.h). Its fallback fonts are not read here: a
  // frame rarely needs them, one it cannot read only leaves the glyphs it lacks as boxes,
  // and a read would keep their pages resident from the start on.
  std::pair<std::string_view, const char*> fonts[] = {
      {embedded_font_regular(), "NotoSans-Regular.ttf"},
      {embedded_font_bold(), "NotoSans-Bold.ttf"},
      {embedded_font_mono(), "NotoMono-Regular.ttf"},
  };
  for (auto& [data, name] : fonts)
    if (auto r = checkFont(data, name); !r) return fail(r.error());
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

buildView::buildView() = default;
buildView::~buildView() = default;
buildView::buildView(const buildView&) = default;
buildView& buildView::operator=(buildView&&) noexcept = default;
