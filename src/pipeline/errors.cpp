// Finding the first error in a build log: one pass over the file in pieces, each line judged
// by its first maxErrorBytes bytes, so a line of megabytes costs no more memory than that.
#include "pipeline/errors.h"

#include <re2/re2.h>

#include <cstdio>

#include "base/text.h"

namespace {
const RE2& compilerError() {
  // gcc/clang "file:12:3: error:", "file:12: fatal error:", MSVC "file(12): error C2065:".
  static const RE2 re(R"(^\S.*?(?::\d+(?::\d+)?|\(\d+(?:,\d+)?\)): (?:fatal )?error\b)");
  return re;
}
const RE2& otherError() {
  static const RE2 re(
      R"((?:^|[\s\[])(?:error|Error|ERROR):|^FAILED:|^npm ERR!|^Traceback \(most recent call last\):|^fatal:)");
  return re;
}
}  // namespace

int errorRank(std::string_view line) {
  if (RE2::PartialMatch(line, compilerError())) return 2;
  if (RE2::PartialMatch(line, otherError())) return 1;
  return 0;
}

firstError findFirstError(const std::string& path, size_t limit) {
  firstError best;
  int bestRank = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return best;
  std::string cur;
  int64_t number = 1;
  size_t read = 0;
  auto judge = [&] {
    if (bestRank < 2) {
      int r = errorRank(cur);
      if (r > bestRank) {
        bestRank = r;
        best = {cur, number};
      }
    }
    cur.clear();
    ++number;
  };
  char buf[1 << 16];
  for (size_t n; read < limit && bestRank < 2 && (n = std::fread(buf, 1, sizeof buf, f)) > 0; read += n) {
    for (size_t i = 0; i < n; ++i) {
      if (buf[i] == '\n')
        judge();
      else if (cur.size() < maxErrorBytes)
        cur.push_back(buf[i]);
    }
  }
  if (!cur.empty()) judge();
  std::fclose(f);
  if (best.text.size() == maxErrorBytes) best.text.resize(utf8Cut(best.text));  // whole characters
  return best;
}
