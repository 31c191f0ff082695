// The pattern matcher: characters are Unicode code points decoded from UTF-8, so "?" takes
// one letter and not one byte. No allocation per call beyond the two decoded texts; no state.
#include "locate/pattern.h"

#include <vector>

#include "base/fs.h"
#include "base/os.h"
#include "base/text.h"

namespace {

// Reads the set that opens at p[i] == '['. On success `end` is the index just past its "]"
// and `hit` tells whether c is in it; false when the set is malformed.
bool readSet(const std::vector<char32_t>& p, size_t i, char32_t c, size_t& end, bool& hit) {
  size_t j = i + 1;
  bool negate = j < p.size() && p[j] == '^';
  if (negate) j++;
  bool in = false;
  size_t items = 0;
  while (true) {
    if (j >= p.size()) return false;  // unclosed
    if (p[j] == ']') {
      if (items == 0) return false;  // empty set
      break;
    }
    char32_t lo = p[j++], hi = lo;
    if (j < p.size() && p[j] == '-') {
      if (j + 1 >= p.size() || p[j + 1] == ']') return false;  // range without its upper end
      hi = p[j + 1];
      j += 2;
    }
    if (lo <= c && c <= hi) in = true;
    items++;
  }
  end = j + 1;
  hit = in != negate;
  return true;
}

bool malformedRunes(const std::vector<char32_t>& p) {
  for (size_t i = 0; i < p.size(); i++) {
    if (p[i] != '[') continue;
    size_t end;
    bool hit;
    if (!readSet(p, i, 0, end, hit)) return true;
    i = end - 1;
  }
  return false;
}

}  // namespace

bool hasWildcard(std::string_view pattern) { return pattern.find_first_of("*?[") != std::string_view::npos; }

bool malformed(std::string_view pattern) { return malformedRunes(runes(pattern)); }

bool match(std::string_view pattern, std::string_view name) {
  std::vector<char32_t> p = runes(pattern), s = runes(name);
  if (malformedRunes(p)) return false;
  // Greedy walk with one remembered star: on a mismatch the last star takes one more
  // character. A star that would have to take a separator cannot, and no earlier star could
  // either (the separator lies beyond it), so that ends the match.
  size_t pi = 0, si = 0, starP = std::string_view::npos, starS = 0;
  while (si < s.size()) {
    if (pi < p.size()) {
      char32_t c = p[pi];
      if (c == '*') {
        starP = pi++;
        starS = si;
        continue;
      }
      if (c == '?' && !isSep(s[si])) {
        pi++, si++;
        continue;
      }
      if (c == '[') {
        size_t end;
        bool hit;
        readSet(p, pi, s[si], end, hit);
        if (hit && !isSep(s[si])) {
          pi = end, si++;
          continue;
        }
      } else if (c != '?' && c == s[si]) {
        pi++, si++;
        continue;
      }
    }
    if (starP == std::string_view::npos || isSep(s[starS])) return false;
    pi = starP + 1;
    si = ++starS;
  }
  while (pi < p.size() && p[pi] == '*') pi++;
  return pi == p.size();
}
