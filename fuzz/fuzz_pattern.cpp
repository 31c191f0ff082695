// The game-file pattern matcher against a plain reference: the rules of the pattern language
// written out the slow, obvious way (a table over every pattern and name position). Input:
// the pattern, a zero byte, the name. Both sides see code points decoded the same way.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/os.h"
#include "base/text.h"
#include "locate/pattern.h"

namespace {

struct element {
  enum kind { star, one, set, literal } k;
  char32_t c = 0;  // literal
  bool negate = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;
  explicit element(kind kd, char32_t ch = 0) : k(kd), c(ch) {}
};

bool separator(char32_t c) { return c == '/' || (windows && c == '\\'); }

// The pattern as elements; false when it is malformed (an unclosed "[", an empty set, a
// range without its upper end).
bool parse(const std::vector<char32_t>& p, std::vector<element>& out) {
  for (size_t i = 0; i < p.size(); i++) {
    if (p[i] == '*') {
      out.emplace_back(element::star);
    } else if (p[i] == '?') {
      out.emplace_back(element::one);
    } else if (p[i] == '[') {
      element e(element::set);
      size_t j = i + 1;
      if (j < p.size() && p[j] == '^') e.negate = true, j++;
      for (;;) {
        if (j >= p.size()) return false;
        if (p[j] == ']') break;
        char32_t lo = p[j];
        if (j + 1 < p.size() && p[j + 1] == '-') {
          if (j + 2 >= p.size() || p[j + 2] == ']') return false;
          e.ranges.push_back({lo, p[j + 2]});
          j += 3;
        } else {
          e.ranges.push_back({lo, lo});
          j += 1;
        }
      }
      if (e.ranges.empty()) return false;
      out.push_back(e);
      i = j;
    } else {
      out.emplace_back(element::literal, p[i]);
    }
  }
  return true;
}

// Whether one element that takes exactly one character takes c. Only a literal "/" matches a
// folder separator.
bool takes(const element& e, char32_t c) {
  switch (e.k) {
    case element::one:
      return !separator(c);
    case element::literal:
      return e.c == c;
    case element::set: {
      if (separator(c)) return false;
      bool in = false;
      for (auto [lo, hi] : e.ranges) in = in || (lo <= c && c <= hi);
      return in != e.negate;
    }
    default:
      return false;
  }
}

bool reference(std::string_view pattern, std::string_view name) {
  std::vector<element> p;
  if (!parse(runes(pattern), p)) return false;
  std::vector<char32_t> s = runes(name);
  // ok[i][j]: the elements from i on match the name from j on.
  size_t n = p.size(), m = s.size();
  std::vector<std::vector<char>> ok(n + 1, std::vector<char>(m + 1, 0));
  ok[n][m] = 1;
  for (size_t i = n; i-- > 0;)
    for (size_t j = m + 1; j-- > 0;) {
      if (p[i].k == element::star)
        ok[i][j] = ok[i + 1][j] || (j < m && !separator(s[j]) && ok[i][j + 1]);
      else
        ok[i][j] = j < m && takes(p[i], s[j]) && ok[i + 1][j + 1];
    }
  return ok[0][0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t zero = in.find('\0');
  if (zero == std::string_view::npos || size > 2048) return 0;
  std::string_view pattern = in.substr(0, zero), name = in.substr(zero + 1);
  bool want = reference(pattern, name), got = match(pattern, name);
  if (want != got) {
    std::fprintf(stderr, "match(\"%.*s\", \"%.*s\") is %d, the reference says %d\n", int(pattern.size()),
                 pattern.data(), int(name.size()), name.data(), got, want);
    std::abort();
  }
  if (malformed(pattern) && got) std::abort();  // a malformed pattern matches nothing
  return 0;
}
