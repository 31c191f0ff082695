// The screens' pure arithmetic and texts (see labels.h). No drawing, no App.
#include "ui/labels.h"

#include <algorithm>

#include "base/lang.h"
#include "base/fs.h"
#include "base/os.h"
#include "base/text.h"
#include "launch/launchers.h"
#include "pipeline/remove.h"
#include "ui/layout.h"

// Turns counts, times, sizes and output entries into translated strings, fractions and coordinates
// for the screens to draw. The functions keep no state between calls, so a screen can work them
// out afresh every frame. lastLines and failTail choose which output entries show, outputRowY
// places them, and outputRows counts with that same formula, so fitting and drawing agree. What
// those two choosers return points into the caller's lines, which must stay alive and unchanged
// while it is used.
std::string playLabel(std::string_view p, osStyle style) { return format(tr("Play %s"), playName(p, style).c_str()); }

// Only finished steps count, and steps start at 1: step 3 of 4 gives 0.5, and step 1 gives 0,
// raised to 0.02.
double progress(int64_t step, int64_t steps) {
  if (steps <= 0) return 0.02;
  return std::max(0.02, double(step - 1) / double(steps));
}

double sweepX(int64_t frame, double bw) { return margin + double(frame % 90) / 90 * bw; }

std::string stepLine(int64_t step, int64_t steps, std::string_view stepText) {
  if (steps > 0)
    return format(tr("Step %lld of %lld:  %.*s"), (long long)step, (long long)steps, int(stepText.size()),
                  stepText.data());
  return std::string(stepText);
}

std::string elapsedLine(int64_t seconds) {
  return format(tr("%s so far. The first build is long; you can leave it running."), durationText(seconds).c_str());
}

sentence stallLine(int64_t quietSeconds) {
  // Whole minutes, rounded down: 150 seconds give 2. The upper bound keeps the conversion to int
  // in range.
  int minutes = int(std::clamp<int64_t>(quietSeconds / 60, 1, 1 << 30));
  // The log's copy stays English.
  const char* english = minutes == 1 ? "No output for %d minute. The setup is still running."
                                     : "No output for %d minutes. The setup is still running.";
  return {format(trn("No output for %d minute. The setup is still running.",
                     "No output for %d minutes. The setup is still running.", unsigned(minutes)),
                 minutes),
          format(english, minutes)};
}

std::span<const std::string> lastLines(const std::vector<std::string>& lines, size_t n, size_t up) {
  size_t from = lines.size() > n ? lines.size() - n : 0;
  // Capping up at from avoids unsigned wraparound: with 20 lines, n 14 and up 10, from goes from 6
  // to 0 and entries 0 to 13 show.
  from -= std::min(up, from);
  return std::span<const std::string>(lines).subspan(from, std::min(n, lines.size() - from));
}

// Whether s holds anything but white space; read in place, since an output line may be long.
static bool holdsText(std::string_view s) {
  // No increment here: nextRune moves i on.
  for (size_t i = 0; i < s.size();)
    if (!isSpaceRune(nextRune(s, i))) return true;
  return false;
}

std::vector<std::string_view> failTail(const std::vector<std::string>& lines, size_t up, std::vector<size_t>* at) {
  std::vector<std::string_view> tail;  // newest first, `up` more than shown
  std::vector<size_t> idx;
  // Walks back from the newest entry and stops once enough are found, so a long output is seldom
  // read whole.
  for (size_t i = lines.size(); i > 0 && tail.size() < up + 12; i--) {
    std::string_view s = lines[i - 1];
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (!holdsText(s)) continue;
    tail.emplace_back(s);
    idx.push_back(i - 1);
  }
  // With 15 entries found and up 5, from is 3, so twelve still show.
  size_t from = std::min(up, tail.size() >= 12 ? tail.size() - 12 : 0);
  std::vector<std::string_view> shown(tail.begin() + from, tail.begin() + std::min(tail.size(), from + 12));
  std::reverse(shown.begin(), shown.end());
  if (at) {
    // idx grew in step with tail, so the same slice and reversal keep each index beside its row.
    at->assign(idx.begin() + from, idx.begin() + std::min(idx.size(), from + 12));
    std::reverse(at->begin(), at->end());
  }
  return shown;
}

double failTop(size_t reasonLines) { return std::max(160 + 24 * double(reasonLines) + 8, 220.0); }

double outputRowY(double top, size_t i) { return top + 12 + 16.5 * double(i); }

size_t outputRows(double top, size_t n, double bottom) {
  // From top 256 to bottom 506, rows must start above 490: row 13 at 482.5 fits, row 14 at 499
  // does not, giving 14.
  size_t i = 0;
  while (i < n && outputRowY(top, i) < bottom - 16) i++;
  return i;
}

std::string diskLine(int64_t buildBytes, int64_t freeBytes, bool built) {
  if (buildBytes < 0 || freeBytes < 0 || !built) return {};
  return format(tr("This build takes %s; %s are free."), sizeText(buildBytes).c_str(), sizeText(freeBytes).c_str());
}

std::string rebuildLabel(std::string_view built, std::string_view commit) {
  return !built.empty() && built != commit ? tr("Update to this version") : tr("Rebuild");
}

std::string buildLabel(size_t ticked) {
  return ticked > 0 ? format(trn("Build %zu", "Build %zu", ticked), ticked) : tr("Build");
}

std::string selectLabel(size_t ticked, size_t choices) {
  return ticked == choices ? tr("Select none") : tr("Select all");
}

// Integer division picks the row: card 4 lands in column 1, row 1, at (313, 244).
cell choiceCell(size_t i) { return {margin + 277 * double(i % 3), 180 + 64 * double(i / 3)}; }

cell pickCell(size_t n) { return {margin + 280 * double(n % 3), 158 + 38 * double(n / 3)}; }
