// The notice line (msg): at the window's foot, or on the screens whose bottom row holds
// buttons, the row just above them, which those screens leave free while a notice shows.
#include "app/app.h"
#include "base/text.h"
#include "ui/labels.h"

void App::drawNotice(cairo_t* dst) {
  if (msg.empty()) return;
  bool buttonRow = scr == screenWork || scr == screenFail || scr == screenChoose || scr == screenRemove || scr == screenPutBack;
  text(dst, fit(bounded(msg), 14, fontRegular, 828), 36, buttonRow ? noticeAboveButtons : 548, 14, fontRegular, warn);
}
