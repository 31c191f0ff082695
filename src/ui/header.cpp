// The header band every screen shares (the title, the subtitle, the version, and the buttons
// of a newer release and of the catalog), and the choice of the screen below it.
#include <algorithm>

#include "base/lang.h"
#include "base/text.h"
#include "catalog/releases.h"
#include "ui/screens.h"

static const char* subtitle() { return tr("Rebuilt for this computer from the copy of the game you own."); }

void drawHeader(ui::kit& kit, cairo_t* dst, const App& a) {
  kit.rect(dst, 0, 0, windowWidth, 96, rgb(0x0b0e14));
  kit.rect(dst, 0, 92, windowWidth, 4, a.accent);
  // The title stops short of the version; the subtitle of the buttons that share its row
  // (the newer release, "All games").
  double vw = kit.width(version, 13, fontMono);
  kit.text(dst,
           kit.fit(a.m.title.empty() ? "quenbry corvanes" : bounded(a.m.title), 28, fontBold, contentWidth - vw - 24),
           margin, 20, 28, fontBold, ink);
  kit.text(dst, kit.fit(subtitle(), 15, fontRegular, 600), margin, 58, 15, fontRegular, dim);
  kit.text(dst, version, contentRight - vw, 26, 13, fontMono, dim);
}

void drawHeaderButtons(ui::kit& kit, cairo_t* dst, App& a) {
  if (!a.shown.newTag.empty()) {
    std::string label =
        format(tr("%s is out: download"), kit.fit(bounded(a.shown.newTag), 15, fontRegular, 200).c_str());
    double w = kit.width(label, 15, fontRegular) + 32;
    kit.button(dst, contentRight - w, 50, w, 30, label, false, true, [&a] {
      std::string url;
      {
        std::lock_guard<std::mutex> l(a.mu);
        url = a.newURL;
      }
      // Only a web page is handed to the system's opener, whatever the release list says.
      if (webAddress(url)) a.openOutside(url);
    });
  }
  if (a.games && a.scr != screenPick && a.scr != screenWork) {
    // As wide as its label needs: "Todos los juegos" is wider than "All games".
    double w = std::max(130.0, kit.width(tr("All games"), 15, fontRegular) + 32);
    kit.button(dst, contentRight - w, 50, w, 30, tr("All games"), false, true, [&a] { a.toPicker(); });
  }
}

void drawScreen(ui::kit& kit, cairo_t* dst, App& a, const buildCalls& calls) {
  switch (a.scr) {
    case screenStart:
      drawStart(kit, dst, a, calls);
      break;
    case screenWork:
      drawWork(kit, dst, a, calls);
      break;
    case screenDone:
      drawDone(kit, dst, a, calls);
      break;
    case screenFail:
      drawFail(kit, dst, a, calls);
      break;
    case screenChoose:
      drawChoose(kit, dst, a, calls);
      break;
    case screenPick:
      drawPick(kit, dst, a);
      break;
    case screenRemove:
      drawRemove(kit, dst, a, calls);
      break;
    case screenPutBack:
      drawPutBack(kit, dst, a, calls);
      break;
  }
}
