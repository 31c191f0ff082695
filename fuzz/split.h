// An input and the points where it is read in pieces, both from the fuzzer's bytes. The cut
// points come from the end of the input (FuzzedDataProvider takes integers from there), so a
// seed of real output stays text.
#pragma once
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct splitInput {
  std::string text;
  std::vector<size_t> ends;  // ascending; the last is text.size()
};

inline splitInput splitWhereTheFuzzerSays(FuzzedDataProvider& in) {
  splitInput s;
  size_t cuts = in.ConsumeIntegralInRange<size_t>(0, 12);
  for (size_t i = 0; i < cuts; i++) s.ends.push_back(in.ConsumeIntegral<uint16_t>());
  s.text = in.ConsumeRemainingBytesAsString();
  for (size_t& a : s.ends) a = s.text.empty() ? 0 : a % (s.text.size() + 1);
  std::sort(s.ends.begin(), s.ends.end());
  s.ends.push_back(s.text.size());
  return s;
}
