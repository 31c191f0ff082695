// The streaming cleaner against Clean of the whole text: the fuzzer picks the text and where
// it is cut into reads, and both forms of the Cleaner must give Clean's bytes exactly.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "term/term.h"

namespace {

// Cleaner and Clean differ, by design, only on a control sequence longer than kMaxHeld.
// Below that length no sequence can be that long, except a window title stretched by the
// cursor moves of the first pass, which only an input holding both can have.
bool mayHoldLongSequence(const std::string& s) {
  if (s.size() < term::kMaxHeld) {
    if (s.find("\x1b]") == std::string::npos) return false;
    // Pass 1 output longer than the input only through cursor moves of more than 4 columns.
    size_t grown = s.size();
    for (size_t i = s.find("\x1b["); i != std::string::npos; i = s.find("\x1b[", i + 1)) {
      size_t j = i + 2, n = 0;
      for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; j++) n = std::min<size_t>(n * 10 + size_t(s[j] - '0'), term::kMaxHeld);
      if (j < s.size() && s[j] == 'C') grown += std::max<size_t>(n, 1);
    }
    return grown >= term::kMaxHeld;
  }
  return true;
}

[[noreturn]] void disagree(const char* form, const std::string& want, const std::string& got) {
  size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) at++;
  std::fprintf(stderr, "%s differs from Clean at byte %zu (Clean %zu bytes, stream %zu bytes)\n", form, at,
               want.size(), got.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // The cut points come from the end of the input, so a seed of real output stays text.
  size_t cuts = in.ConsumeIntegralInRange<size_t>(0, 12);
  std::vector<size_t> at;
  for (size_t i = 0; i < cuts; i++) at.push_back(in.ConsumeIntegral<uint16_t>());
  std::string text = in.ConsumeRemainingBytesAsString();
  for (size_t& a : at) a = text.empty() ? 0 : a % (text.size() + 1);
  std::sort(at.begin(), at.end());
  at.push_back(text.size());

  std::string want = term::Clean(text);
  bool exact = !mayHoldLongSequence(text);
  for (bool scanner : {true, false}) {
    term::Cleaner c(scanner);
    std::string got;
    size_t from = 0;
    for (size_t to : at) {
      got += c.feed(std::string_view(text).substr(from, to - from));
      from = to;
    }
    got += c.flush();
    if (exact && got != want) disagree(scanner ? "Cleaner (one scan)" : "Cleaner (four passes)", want, got);
  }
  return 0;
}
