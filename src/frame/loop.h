// The frame loop beside the record: the kit it draws with, the calls the screens start the
// build through, and what only the loop keeps (the actions run, the key of the last frame,
// the type-ahead). Layout, Update (one tick) and Draw (one frame) are its calls; the SDL
// window (runWindow) and the tests drive them alike.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "ui/kit.h"
#include "ui/screens.h"

// What a frame shows, reduced to a few numbers: a frame whose key equals the last drawn one
// would paint the same picture, so the loop skips it. Anything new a screen reads goes in.
struct frameKey {
  int scr = -1;
  double k = 0;
  uint64_t actionsRun = 0;  // actions run so far: any of them may change what is shown
  uint64_t shared = 0;      // the build view's version and the fields under mu that the screens read
  uint64_t notice = 0;      // msg
  uint64_t hovered = 0;     // which of the drawn regions the cursor is over
  bool operator==(const frameKey&) const = default;
};

class frameLoop {
 public:
  explicit frameLoop(App& a, const ui::fontData& fonts = ui::embeddedFonts());
  frameLoop(const frameLoop&) = delete;
  frameLoop& operator=(const frameLoop&) = delete;

  App& a;
  ui::kit kit;
  buildCalls calls;
  // Run each tick: in the program, the survey of the disk and the saves (pipeline/survey.h).
  // Empty in the screenshot mode, which shows no folder of its own, and in a test unless it
  // wants the answers, which change what the start and done screens show.
  std::function<void()> surveyEachTick;
  uint64_t actionsRun = 0;
  std::optional<frameKey> drawn;  // the key of the last frame draw painted
  std::string typed;              // type-ahead, and the tick of its last letter
  int64_t typedAt = 0;
  screen lastScr = screenStart;  // the screen of the previous tick, to see a build end
  // CORVANE_REGIONS: the file a drawn frame's buttons go to, for tests (frame/regions.h);
  // empty, as in play, keeps nothing.
  std::string regionsPath;
  std::vector<ui::kit::placedText> regionsPlaced;
  std::string regionsWritten;  // the text the file holds, so an unchanged frame writes nothing
  uint64_t regionsFrame = 0;   // the texts written so far: the file's frame number
  bool regionsShown = true;    // the file says its frame is on screen

  // The picture's size in device pixels for a window of outsideW x outsideH layout units.
  std::pair<int, int> layout(int outsideW, int outsideH, double scale);
  bool update();  // one tick; true ends the run
  void draw(cairo_t* dst);
  // After the drawn frame went on screen: the regions file says so.
  void presented();
  // Whether a draw now would show something the last one did not (or must save a picture).
  bool due();
  bool pictureDue();  // the screenshot mode saves this tick's frame

  // keys and gamepads (src/frame/keys.cpp)
  bool press(const keyPress& p);  // true when it ran an action
  void settleFocus();
  void scrollOutput(key k);  // Page Up/Down and the wheel over the output panel

 private:
  void cursorToKit();
  frameKey keyWith(uint64_t shared);
  void watchBuild();
  void copyReport();
  void writeRegions();
};

// What may have changed of the fields other threads write: the view counts its writes, and
// the few fields under mu are short.
uint64_t sharedDigest(App& a);
// Copies what the screens show of those fields into a.shown, under the view's lock and then
// mu, one at a time: the frame holds no lock while it draws. A view unchanged since the last
// copy, for the same rows, is not copied again.
void copyShown(App& a);
// The rows above the running setup's cursor into its log, when not there yet; `v` is the
// App's view, its lock held.
void commitScreenLocked(buildView& v);
// The screenshot mode's picture of this frame, saved as the next numbered PNG.
void saveShot(App& a, cairo_surface_t* image);
