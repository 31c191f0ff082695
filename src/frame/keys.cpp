// Keys and gamepads on the frame loop: the focus moves over the last drawn frame's regions
// and Enter runs a region's action exactly as a click on it would. Also the per-tick watch
// of a running build: the stall line in its log, and the attention request at its end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "frame/loop.h"
#include "base/fs.h"
#include "base/lang.h"
#include "base/memory.h"
#include "pipeline/report.h"
#include "ui/focus.h"
#include "ui/labels.h"

namespace {
constexpr int64_t typeAheadTicks = 30;  // letters typed within a second make one prefix

size_t indexOf(const std::vector<hit>& hs, const std::optional<region>& r) {
  if (!r) return hs.size();
  return size_t(std::ranges::find_if(hs, [&](const hit& h) { return h.r == *r; }) - hs.begin());
}

size_t withRole(const std::vector<hit>& hs, role k) {
  return size_t(std::ranges::find_if(hs, [&](const hit& h) { return h.kind == k; }) - hs.begin());
}
}  // namespace

// Called by Draw once the frame's regions are all registered.
void frameLoop::settleFocus() {
  std::vector<hit>& nextHits = kit.nextHits;
  if (kit.focusScr == a.scr && indexOf(nextHits, kit.focus) < nextHits.size()) return;
  kit.focusScr = a.scr;
  kit.focus.reset();
  // The primary button, else the first control below the header.
  size_t i = withRole(nextHits, role::primary);
  if (i == nextHits.size())
    i = size_t(std::ranges::find_if(nextHits, [](const hit& h) { return h.r.y0 >= 96; }) - nextHits.begin());
  if (i == nextHits.size()) i = 0;
  if (i < nextHits.size()) kit.focus = nextHits[i].r;
}

bool frameLoop::press(const keyPress& p) {
  kit.keyed = true;
  key k = p.k;
  bool typing = !typed.empty() && a.frame - typedAt <= typeAheadTicks;
  std::vector<hit>& hits = kit.hits;
  std::optional<region>& focus = kit.focus;
  if (k == key::space && typing) k = key::text;  // a space inside a typed title
  if (k != key::text) typed.clear();
  size_t n = hits.size(), at = indexOf(hits, focus);
  auto run = [&](size_t i) {
    if (i >= n) return false;
    auto fn = hits[i].fn;
    fn();
    return true;
  };
  std::vector<region> rs;
  auto move = [&](way d) {
    if (n == 0) return;
    if (at >= n) {
      focus = hits[0].r;
      return;
    }
    for (auto& h : hits) rs.push_back(h.r);
    focus = hits[nearest(rs, at, d)].r;
  };
  switch (k) {
    case key::tab:
      if (n) focus = hits[at >= n ? 0 : (at + 1) % n].r;
      break;
    case key::backTab:
      if (n) focus = hits[at >= n ? n - 1 : (at + n - 1) % n].r;
      break;
    case key::left:
      move(way::left);
      break;
    case key::right:
      move(way::right);
      break;
    case key::up:
      move(way::up);
      break;
    case key::down:
      move(way::down);
      break;
    case key::enter:
    case key::space:
      return run(at);
    case key::escape:
      return run(withRole(hits, role::back));
    case key::start:
      return run(withRole(hits, role::primary));
    case key::copy:
      if (a.scr == screenWork || a.scr == screenFail) copyReport();
      break;
    case key::pageUp:
    case key::pageDown:
    case key::wheelUp:
    case key::wheelDown:
      scrollOutput(k);
      break;
    case key::text: {
      std::vector<std::string> names;
      for (auto& h : hits) names.push_back(h.name);
      // Where nothing has a name, letters start no title, and a Space after them presses.
      if (std::ranges::all_of(names, [](const std::string& s) { return s.empty(); })) {
        typed.clear();
        break;
      }
      if (!typing) typed.clear();
      typed += p.k == key::space ? std::string(" ") : p.text;
      typedAt = a.frame;
      if (size_t i = startingWith(names, typed); i < n) focus = hits[i].r;
      break;
    }
  }
  return false;
}

// The output panel's scroll: a page is a panel's rows, a wheel notch three lines; never past
// the oldest line, and back at 0 it follows the output again.
void frameLoop::scrollOutput(key k) {
  if (!(a.scr == screenFail || (a.scr == screenWork && a.details))) return;
  size_t page = a.scr == screenWork ? 14 : 12;
  size_t& outputScroll = a.outputScroll;
  size_t by = k == key::pageUp || k == key::pageDown ? page : 3;
  if (k == key::pageUp || k == key::wheelUp) {
    size_t n = a.view.read([](const buildView& v) { return v.lines.size(); });
    size_t most = n > page ? n - page : 0;
    outputScroll = std::min(outputScroll + by, most);
  } else {
    outputScroll = outputScroll > by ? outputScroll - by : 0;
  }
}

void frameLoop::copyReport() {
  // A running setup's screen is in its log only once it scrolls off: the report has it now.
  a.view.with([this](buildView& v) { commitScreenLocked(v); });
  auto text = readReport(a.logPath, home());
  if (!text) return;
  a.win->setClipboard(cleanText(*text));  // a log holds whatever the setup printed
  a.msg = tr("Copied the output for a report.");
}

void frameLoop::watchBuild() {
  bool ended = lastScr == screenWork && (a.scr == screenDone || a.scr == screenFail);
  // A build that ends while the player looks elsewhere asks to be looked at.
  if (ended && a.shots.empty() && !a.win->focused()) a.win->attention();
  // What the build took is freed by now; the launcher waits beside the game from here on.
  if (ended) releaseFreeMemory();
  lastScr = a.scr;

  if (a.scr != screenWork) return;
  a.view.with([this](buildView& v) {
    if (v.pid == 0 || !v.runLog) return;
    auto quiet = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - v.lastOut);
    // A setup at rest for a moment shows what it has to show: the rows above its cursor go to
    // the log now (once per rest), so the log is current while the setup waits or works quietly.
    if (quiet >= a.restAfter && v.restSeen != v.lastOut) {
      v.restSeen = v.lastOut;
      commitScreenLocked(v);
    }
    if (v.stallSeen == v.lastOut || quiet < a.stallAfter) return;
    // Once per stall: the next output starts a new one.
    v.stallSeen = v.lastOut;
    // What the setup's screen shows above its cursor goes first, so the log reads in order.
    commitScreenLocked(v);
    std::string line = "\n" + stallLine(quiet.count()).english + "\n";
    std::fwrite(line.data(), 1, line.size(), v.runLog);
    std::fflush(v.runLog);
  });
}

void commitScreenLocked(buildView& v) {
  if (!v.runScreen || !v.runLog) return;
  std::lock_guard g(*v.runScreenMu);
  std::string rows = v.runScreen->commitLog();
  std::fwrite(rows.data(), 1, rows.size(), v.runLog);
  std::fflush(v.runLog);
}
