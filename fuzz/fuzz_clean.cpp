// The streaming cleaner against Clean of the whole text: the fuzzer picks the text and where
// it is cut into reads, and both forms of the Cleaner must give Clean's bytes exactly.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "long_sequence.h"
#include "split.h"
#include "term/term.h"

namespace {

[[noreturn]] void disagree(const char* form, const std::string& want, const std::string& got) {
  size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) at++;
  std::fprintf(stderr, "%s differs from Clean at byte %zu (Clean %zu bytes, stream %zu bytes)\n", form, at, want.size(),
               got.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  splitInput input = splitWhereTheFuzzerSays(in);
  const std::string& text = input.text;
  const std::vector<size_t>& at = input.ends;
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
