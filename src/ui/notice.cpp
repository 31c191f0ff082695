// The notice line (msg): at the window's foot, or on the screens whose bottom row holds
// buttons, the row just above them, which those screens leave free while a notice shows.
#include "ui/screens.h"
#include "base/text.h"
#include "ui/labels.h"

void drawNotice(ui::kit& kit, cairo_t* dst, const App& a) {
  if (a.msg.empty()) return;
  bool buttonRow = a.scr == screenWork || a.scr == screenFail || a.scr == screenChoose || a.scr == screenRemove ||
                   a.scr == screenPutBack;
  kit.text(dst, kit.fit(bounded(a.msg), 14, fontRegular, contentWidth), margin, buttonRow ? noticeAboveButtons : 548,
           14, fontRegular, warn);
}
