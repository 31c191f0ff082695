// The Steam library file reader against a plain scan for the same thing: each quoted value
// after a quoted "path" key and white space, doubled backslashes made single.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "locate/search.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::vector<std::string> reference(const std::string& s) {
  std::vector<std::string> out;
  const std::string key = "\"path\"";
  size_t pos = 0;
  // The search goes on one byte after the last key, not after the value, so a refused candidate
  // hides no later key. Keys inside a value already taken lie before pos and are skipped: in
  // "path" "path" "x" the second is the value of the first, and x is not reported.
  for (size_t k = s.find(key, pos); k != std::string::npos; k = s.find(key, k + 1)) {
    if (k < pos) continue;
    size_t j = k + key.size(), ws = j;
    while (j < s.size() && blank(s[j])) j++;
    // At least one blank must part key and value, so "path""x" gives nothing.
    if (j == ws || j >= s.size() || s[j] != '"') continue;
    size_t end = s.find('"', j + 1);
    if (end == std::string::npos || end == j + 1) continue;
    std::string v, raw = s.substr(j + 1, end - j - 1);
    for (size_t i = 0; i < raw.size(); i++) {
      v.push_back(raw[i]);
      // Pairs are taken from the left: three backslashes in a row become two, and a lone one
      // stays.
      if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\\') i++;
    }
    out.push_back(v);
    pos = end + 1;
  }
  return out;
}

// The reader matches characters, not bytes, so the two are compared on UTF-8 text only.
bool validUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    // Keeps the payload bits of the lead byte: the mask is 0x1f for two bytes, 0x0f for three,
    // 0x07 for four.
    uint32_t cp = n == 1 ? c : c & (0x7f >> n);
    for (size_t k = 1; k < n; k++) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3f);
    }
    // The smallest code point for each length, to refuse overlong forms: C0 AF decodes to 0x2f,
    // below 0x80.
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string s(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> got = libraryPaths(s);
  for (const std::string& p : got)
    if (p.empty() || p.find('"') != std::string::npos) std::abort();
  if (validUtf8(s) && got != reference(s)) {
    std::fprintf(stderr, "libraryPaths found %zu paths, the plain scan %zu\n", got.size(), reference(s).size());
    for (auto& p : got) std::fprintf(stderr, "  got  [%s]\n", p.c_str());
    for (auto& p : reference(s)) std::fprintf(stderr, "  want [%s]\n", p.c_str());
    std::abort();
  }
  return 0;
}
