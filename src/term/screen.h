// term::Screen: what a terminal would show of a program's output. libvterm's state layer reads
// the bytes (cursor moves, erases, scrolling, UTF-8, every control sequence); the cells are
// ours, so a row that scrolls off the top becomes a finished line, a row that autowrapped is
// joined to the next, and a row redrawn in place is read in its last form only. Of the
// attributes only red and yellow text is kept. It never answers the program (nothing is
// written to its input) and knows nothing of the build.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace term {

enum class tint : uint8_t { plain, red, yellow };
struct tintSpan {
  uint32_t from = 0, to = 0;  // bytes of the line's text
  tint t = tint::plain;
  bool operator==(const tintSpan&) const = default;
};
// One line as a terminal shows it: wrapped rows joined, trailing blanks removed.
struct line {
  std::string text;
  std::vector<tintSpan> tints;  // only the coloured parts, in order
};

class Screen {
 public:
  // `maxLine`: the most bytes a finished or live line holds (the log gets every byte).
  explicit Screen(int rows = 50, int cols = 250, size_t maxLine = 4096);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void feed(std::string_view bytes);

  // What scrolled off since the last call, as log text: each finished line ends in "\n"; a
  // row that wrapped into the next is given as it is, its line end comes with a later row.
  std::string takeLog();
  // The lines that scrolled off and ended since the last call, oldest first.
  std::vector<line> takeFinished();
  // Which of live()'s lines had a row drawn since the last call, in screen order: for the
  // step lines, which count when they are drawn, line feed or not.
  std::vector<size_t> takeDrawn();
  // live() and takeDrawn() in one walk of the rows, for each read of the output.
  std::vector<line> takeLive(std::vector<size_t>& drawn);
  // The lines still on the screen, down to the cursor's row or the last written row: the
  // part of a wrapped line that already scrolled off comes first, joined to its rest.
  std::vector<line> live() const;
  // The rows above the cursor's that are not in the log yet, as log text; they are not given
  // again unless drawn anew. For a log that is current while the program is quiet.
  std::string commitLog();
  // At the end: the rows still on the screen that are not in the log, as log text, each line
  // ended by "\n", trailing empty rows left out.
  std::string liveLog() const;

 private:
  struct impl;
  std::unique_ptr<impl> p_;
};

}  // namespace term
