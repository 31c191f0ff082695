// The one place where the streaming cleaner and Clean differ by design: a control sequence
// longer than kMaxHeld. Fuzzers that compare the two skip inputs that may hold one.
#pragma once
#include <algorithm>
#include <string>

#include "term/term.h"

// Below kMaxHeld bytes no sequence can be that long, except a window title stretched by the
// cursor moves of the first pass, which only an input holding both can have.
inline bool mayHoldLongSequence(const std::string& s) {
  if (s.size() >= term::kMaxHeld) return true;
  if (s.find("\x1b]") == std::string::npos) return false;
  size_t grown = s.size();  // an upper bound of the first pass's output
  for (size_t i = s.find("\x1b["); i != std::string::npos; i = s.find("\x1b[", i + 1)) {
    size_t j = i + 2, n = 0;
    for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; j++)
      n = std::min<size_t>(n * 10 + size_t(s[j] - '0'), term::kMaxHeld);
    if (j < s.size() && s[j] == 'C') grown += std::max<size_t>(n, 1);
  }
  return grown >= term::kMaxHeld;
}
