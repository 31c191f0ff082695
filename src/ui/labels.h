// The screens' pure arithmetic and texts: button labels, the progress fraction and sweep,
// the output rows the work and fail screens show, and the cells of the grids. Nothing here
// draws or knows the App, so each rule is tested on its own.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/lang.h"
#include "base/os.h"

typedef struct _cairo cairo_t;

// "Play " and the launcher's file name without its extension and its "(corvane)" suffix.
// Both "\" and "/" separate folders in Windows' style.
std::string playLabel(std::string_view p, osStyle style = hostStyle);

// The filled share of the progress bar: at least 0.02, and past 1 for a step beyond the last.
double progress(int64_t step, int64_t steps);
// The sweep's left edge: it crosses the filled width bw from x = 36 once every 90 ticks.
double sweepX(int64_t frame, double bw);
std::string stepLine(int64_t step, int64_t steps, std::string_view stepText);
std::string elapsedLine(int64_t seconds);
// The work screen's notice for a setup quiet this many seconds, in whole minutes (at least 1);
// its English goes to the build log.
sentence stallLine(int64_t quietSeconds);

// The last n entries of lines (all of them when there are fewer), oldest first; scrolled
// `up` entries back, as far as a full panel allows.
std::span<const std::string> lastLines(const std::vector<std::string>& lines, size_t n, size_t up = 0);
// The newest 12 entries that hold text, oldest first, with trailing spaces removed: views
// into lines, since an output line may be tens of megabytes and this runs every frame.
// Scrolled `up` such entries back, as far as twelve remain; `at` gets their indexes.
std::vector<std::string_view> failTail(const std::vector<std::string>& lines, size_t up = 0,
                                       std::vector<size_t>* at = nullptr);
// The top of the fail screen's output panel below a reason of this many lines.
double failTop(size_t reasonLines);
// The y of output row i in a panel whose top is at top (the work and fail screens).
double outputRowY(double top, size_t i);
// How many of n output rows fit in a panel from top to bottom, counted from the oldest.
size_t outputRows(double top, size_t n, double bottom = 506);
// The notice's row on the screens whose bottom row holds buttons; their output panel ends
// above it while a notice shows.
constexpr double noticeAboveButtons = 488;
constexpr double panelBottom(bool notice) { return notice ? noticeAboveButtons - 4 : 506; }

// "This build takes 2.3 GB; 41 GB are free." for what the survey found, once the project is
// built and both are measured (-1: not known); empty before.
std::string diskLine(int64_t buildBytes, int64_t freeBytes, bool built);

std::string rebuildLabel(std::string_view built, std::string_view commit);
std::string buildLabel(size_t ticked);
std::string selectLabel(size_t ticked, size_t choices);

struct cell {
  double x, y;
};
// Choice card i: three columns 277 apart from x = 36, rows 64 apart from y = 180.
cell choiceCell(size_t i);
// Picker button n: three columns 280 apart from x = 36, rows 38 apart from y = 158.
cell pickCell(size_t n);

// The white tick inside a 22-unit box at (bx, by), at scale k (the choose screen's, the remove
// screen's).
void tickMark(cairo_t* dst, double k, double bx, double by);
