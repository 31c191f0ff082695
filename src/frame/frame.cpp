// The frame loop: layout, update (one tick) and draw (one frame). Every change the player
// causes happens here. The click rule: an action runs on the press tick only (the button
// held for exactly one tick), for the first region the last drawn frame registered under the
// cursor; holding the button or sliding onto another region runs nothing more. A frame is
// drawn only when its key (what it shows) differs from the last drawn one; the work screen,
// whose sweep and clock move, is drawn every tick.
#include "frame/loop.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "base/fs.h"
#include "base/lang.h"
#include "base/leftovers.h"
#include "base/text.h"
#include "frame/regions.h"
#include "pipeline/build.h"
#include "pipeline/output.h"
#include "pipeline/removing.h"
#include "pipeline/survey.h"
#include "ui/labels.h"

frameLoop::frameLoop(App& a, const ui::fontData& fonts)
    : a(a),
      kit(fonts),
      calls{.build = [&a] { startBuild(a); },
            .cancel = [&a] { cancelBuild(a); },
            .askRemove = [&a] { askRemove(a); },
            .remove = [&a] { removeBuild(a); },
            .putBack = [&a] { putBackSaves(a); }},
      regionsPath(envVar("CORVANE_REGIONS")) {
  if (!regionsPath.empty()) kit.placed = &regionsPlaced;
}

std::pair<int, int> frameLoop::layout(int outsideW, int outsideH, double scale) {
  kit.scaleTo(scale);
  return {static_cast<int>(outsideW * kit.k), static_cast<int>(outsideH * kit.k)};
}

bool frameLoop::update() {
  a.frame++;
  if (a.win->closing() || a.quitting) {
    a.stopBuild();  // the exit waits for the kill, once the window is gone
    removeLeftovers(1000);
    return true;
  }
  std::vector<action> run;
  {
    std::lock_guard<std::mutex> lock(a.mu);
    run.swap(a.later);
  }
  actionsRun += run.size();
  for (auto& fn : run) fn();
  if (!a.shots.empty()) {
    actionsRun++;
    a.shotScene();
  }
  kit.hits = kit.nextHits;
  bool acted = false;
  if (a.win->held() == 1) {
    if (kit.keyed) actionsRun++, kit.keyed = false;  // back to the mouse: the focus ring hides
    point c = a.win->cursor();
    int x = static_cast<int>(std::trunc(c.x / kit.k)), y = static_cast<int>(std::trunc(c.y / kit.k));
    for (auto& h : kit.hits)
      if (h.r.contains(x, y)) {
        auto fn = h.fn;  // the action may redraw nothing, but it may change hits' owner state
        actionsRun++;
        fn();
        acted = true;
        break;
      }
  }
  // Keys act on the same frame; once an action ran, the rest of this tick's keys were
  // meant for a screen that is no longer there.
  for (auto& p : a.win->keys()) {
    if (acted) break;
    actionsRun++;  // the focus or its ring may change: the frame is drawn anew
    acted = press(p);
  }
  watchBuild();
  a.watchCopy();
  if (surveyEachTick) surveyEachTick();
  a.win->setHand(kit.hover);
  return false;
}

namespace {

uint64_t mix(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull; }

// A line's length and both of its ends: what fit shows of it, without reading a line of
// megabytes whole every tick.
uint64_t textDigest(std::string_view s) {
  std::hash<std::string_view> h;
  size_t ends = 1024;
  if (s.size() <= 2 * ends) return mix(s.size(), h(s));
  return mix(mix(s.size(), h(s.substr(0, ends))), h(s.substr(s.size() - ends)));
}

}  // namespace

// The rows of the view that the current screen draws, as the work and fail screens pick
// them: [from, to) of v.lines.
static std::pair<size_t, size_t> drawnRows(const App& a, const buildView& v) {
  if (a.scr == screenWork && a.details) {
    auto rows = lastLines(v.lines, 14, a.outputScroll);
    size_t from = static_cast<size_t>(rows.data() - v.lines.data());
    return {from, from + rows.size()};
  }
  if (a.scr == screenFail) {
    std::vector<size_t> at;
    failTail(v.lines, a.outputScroll, &at);
    if (!at.empty()) return {at.front(), at.back() + 1};
  }
  return {0, 0};
}

void copyShown(App& a) {
  shownView& s = a.shown;
  shownView::source src{0, a.scr, a.details, a.outputScroll};
  a.view.readVersioned([&](const buildView& v, uint64_t version) {
    src.version = version;
    if (src == s.copied) return;
    s.copied = src;
    auto [from, to] = drawnRows(a, v);
    // No more of a row than a build's line holds: a row is drawn cut far shorter.
    s.lines.resize(to - from);  // the strings kept, so a frame like the last allocates nothing
    for (size_t i = from; i < to; i++) s.lines[i - from].assign(std::string_view(v.lines[i]).substr(0, maxLineBytes));
    size_t tintFrom = std::min(from, v.tints.size()), tintTo = std::min(to, v.tints.size());
    s.tints.assign(v.tints.begin() + ptrdiff_t(tintFrom), v.tints.begin() + ptrdiff_t(tintTo));
    s.lineCount = v.lines.size();
    s.step = v.step;
    s.steps = v.steps;
    s.stepText = v.stepText;
    s.start = v.start;
    s.lastOut = v.lastOut;
    s.pid = v.pid;
    s.reason = v.reason;
    s.errorText = v.errorText;
    s.errorAt = v.errorAt;
  });
  std::lock_guard<std::mutex> lock(a.mu);
  if (textDigest(s.newTag) != textDigest(a.newTag)) s.newTag = a.newTag;
  s.copyDone = a.copyDone;
  s.copyTotal = a.copyTotal;
}

uint64_t sharedDigest(App& a) {
  uint64_t d = a.view.version();
  std::lock_guard<std::mutex> lock(a.mu);
  d = mix(d, textDigest(a.newTag));
  return mix(mix(d, uint64_t(a.copyDone)), uint64_t(a.copyTotal));
}

// The cursor in layout units, truncated as the hit test does. Pictures show every button at
// rest, wherever the pointer happens to be.
void frameLoop::cursorToKit() {
  if (!a.shots.empty()) {
    kit.cursor = {-1, -1};
    return;
  }
  point c = a.win->cursor();
  int dx = static_cast<int>(std::trunc(c.x)), dy = static_cast<int>(std::trunc(c.y));
  kit.cursor = {static_cast<int>(std::trunc(dx / kit.k)), static_cast<int>(std::trunc(dy / kit.k))};
}

frameKey frameLoop::keyWith(uint64_t shared) {
  cursorToKit();
  uint64_t over = 0;
  for (size_t i = 0; i < kit.nextHits.size(); i++)
    if (kit.under(kit.nextHits[i].r)) over = mix(over, i + 1);
  return frameKey{a.scr, kit.k, actionsRun, shared, textDigest(a.msg), over};
}

bool frameLoop::pictureDue() { return !a.shots.empty() && a.frame % 8 == 7 && a.savedTick != a.frame; }

bool frameLoop::due() {
  if (!drawn || a.scr == screenWork) return true;
  if (pictureDue()) return true;
  return keyWith(sharedDigest(a)) != *drawn;
}

void frameLoop::draw(cairo_t* dst) {
  kit.beginFrame();
  kit.accent = a.accent;
  cursorToKit();
  // The header band covers the top 96 units whole, so the background is filled only below
  // its first device row: the same picture with a sixth less to fill.
  cairo_surface_t* target = cairo_get_target(dst);
  double top = std::floor(96 * kit.k);
  cairo_rectangle(dst, 0, top, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target) - top);
  cairo_set_source_rgb(dst, bg.r / 255.0, bg.g / 255.0, bg.b / 255.0);
  cairo_fill(dst);
  drawHeader(kit, dst, a);
  // Taken before the copy: a write between the two draws the next frame anew.
  uint64_t shared = sharedDigest(a);
  copyShown(a);
  drawHeaderButtons(kit, dst, a);
  drawScreen(kit, dst, a, calls);
  settleFocus();
  if (kit.keyed && kit.focus) kit.ring(dst, *kit.focus);
  drawNotice(kit, dst, a);
  if (!regionsPath.empty() && kit.placed) writeRegions();
  drawn = keyWith(shared);
  if (pictureDue()) {
    a.savedTick = a.frame;
    cairo_surface_flush(target);
    saveShot(a, target);
  }
}

// Replaced whole, so a test never reads half a file; a failed write is tried again next frame,
// and the file it leaves is removed, since it no longer tells what is on screen.
void frameLoop::writeRegions() {
  std::string text = regionsText(a.scr, *kit.placed, kit.nextHits);
  if (text == regionsWritten) return;
  if (!replaceFile(regionsPath, regionsFile(text, regionsFrame + 1, false))) {
    (void)osfile::unlink(regionsPath);
    regionsWritten.clear();
    regionsShown = true;  // nothing to confirm
    return;
  }
  regionsFrame++;
  regionsWritten = std::move(text);
  regionsShown = false;
}

void frameLoop::presented() {
  if (regionsShown) return;
  if (replaceFile(regionsPath, regionsFile(regionsWritten, regionsFrame, true))) regionsShown = true;
}

static cairo_status_t writeFd(void* fd, const unsigned char* data, unsigned int n) {
  while (n > 0) {
    ssize_t w = ::write(*static_cast<int*>(fd), data, n);
    if (w <= 0) return CAIRO_STATUS_WRITE_ERROR;
    data += w;
    n -= static_cast<unsigned>(w);
  }
  return CAIRO_STATUS_SUCCESS;
}

void saveShot(App& a, cairo_surface_t* image) {
  (void)makeDirs(a.shots, 0755);
  std::string p = joinPath(a.shots, format("screen-%lld.png", static_cast<long long>(a.shotN)));
  int fd = openFile(p, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd >= 0) {
    cairo_surface_write_to_png_stream(image, writeFd, &fd);
    ::close(fd);
  }
  a.shotN++;
}
