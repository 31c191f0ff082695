// Text helpers. Case mapping uses the C library's wide-character tables in a UTF-8 locale,
// which follow Unicode's simple mapping; nothing here allocates a locale per call.
#include "base/text.h"

#include <cstdarg>
#include <cstdio>
#include <cwctype>
#if !defined(_WIN32)
#include <locale.h>
#else
#include <windows.h>
#endif

// Decodes, re-cases, trims, splits and formats UTF-8 text. nextRune is the base on which the rune
// list, cleaning, lower-casing and trimming are built. It gives U+FFFD for an invalid byte and
// advances by one, while a real U+FFFD in the text advances by three; cleanText and lower tell the
// two apart by that difference. It reads s[i] unchecked, so i must be below s.size() on entry.
char32_t nextRune(std::string_view s, size_t& i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) {
    i++;
    return c;
  }
  int n;
  char32_t r, min;
  // Lead bytes C0 and C1 could only begin overlong forms, and F5 and above would pass U+10FFFF, so
  // they fall to the invalid branch. n is the number of continuation bytes that must follow, and
  // min the smallest value that needs this length.
  if (c >= 0xC2 && c <= 0xDF)
    n = 1, r = c & 0x1F, min = 0x80;
  else if (c >= 0xE0 && c <= 0xEF)
    n = 2, r = c & 0x0F, min = 0x800;
  else if (c >= 0xF0 && c <= 0xF4)
    n = 3, r = c & 0x07, min = 0x10000;
  else {
    i++;
    return 0xFFFD;
  }
  for (int k = 1; k <= n; k++) {
    if (i + k >= s.size() || (b(i + k) & 0xC0) != 0x80) {
      i++;
      return 0xFFFD;
    }
    r = (r << 6) | (b(i + k) & 0x3F);
  }
  // E0 80 AF decodes to 0x2F, below the 0x800 minimum for three bytes, and is refused as overlong.
  // Only its first byte is skipped, so the other two are then decoded as invalid bytes of their
  // own.
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) {
    i++;
    return 0xFFFD;
  }
  i += n + 1;
  return r;
}

size_t utf8Cut(std::string_view s) {
  size_t n = s.size();
  // Three bytes back are enough, since an incomplete character holds at most three of its four.
  // For "a" E2 82 the lead E2 is found at back 2 and needs 3, so the cut is at 1.
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    unsigned char c = static_cast<unsigned char>(s[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    size_t need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    return need > back ? n - back : n;
  }
  return n;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80)
    out += static_cast<char>(c);
  else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::vector<char32_t> runes(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out.push_back(nextRune(s, i));
  return out;
}

std::string cleanText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    char32_t c = nextRune(s, i);
    if (c == 0) continue;
    if (c == 0xFFFD && i - at == 1)
      appendUtf8(out, c);
    else
      out.append(s, at, i - at);  // valid: copied as it was
  }
  return out;
}

std::string fromRunes(const char32_t* b, const char32_t* e) {
  std::string out;
  for (; b != e; ++b) appendUtf8(out, *b);
  return out;
}

namespace {
// The system's simple case mapping of one character outside ASCII: Windows' for its 16-bit
// characters (others stay), C.UTF-8's elsewhere.
char32_t mapCase(char32_t c, bool upper) {
#if defined(_WIN32)
  if (c > 0xFFFF) return c;
  wchar_t w[2] = {static_cast<wchar_t>(c), 0};
  upper ? CharUpperBuffW(w, 1) : CharLowerBuffW(w, 1);
  return static_cast<char32_t>(w[0]);
#else
  // Made once, on first use, and kept while the program runs. Where the C library has no C.UTF-8
  // locale, characters outside ASCII keep their case.
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (!loc) return c;
  wint_t w = static_cast<wint_t>(c);
  return static_cast<char32_t>(upper ? towupper_l(w, loc) : towlower_l(w, loc));
#endif
}
}  // namespace

char32_t lowerRune(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return mapCase(c, false);
}

char32_t upperRune(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  return mapCase(c, true);
}

std::string lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
      i++;
      continue;
    }
    size_t at = i;
    char32_t r = nextRune(s, i);
    if (r == 0xFFFD && i == at + 1)
      out += s[at];  // keep an invalid byte as it is
    else
      appendUtf8(out, lowerRune(r));
  }
  return out;
}

bool isSpaceRune(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e) {
    size_t i = b;
    if (!isSpaceRune(nextRune(s, i))) break;
    b = i;
  }
  while (e > b) {
    // Steps back over at most three continuation bytes to a possible start, then decodes forward.
    // If decoding does not end exactly at e, the tail is broken UTF-8 and trimming stops there.
    size_t st = e - 1;
    while (st > b && (static_cast<unsigned char>(s[st]) & 0xC0) == 0x80 && e - st < 4) st--;
    size_t i = st;
    char32_t r = nextRune(s, i);
    if (i != e || !isSpaceRune(r)) break;
    e = st;
  }
  return std::string(s.substr(b, e - b));
}

std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  // The extra step at s.size() emits the last field: "a,,b" gives "a", "" and "b", and an empty
  // text gives one empty field.
  for (size_t i = 0; i <= s.size(); i++) {
    if (i == s.size() || s[i] == sep) {
      out.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); i++) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  // An empty `from` would be found at every position without moving pos on, and the loop would not
  // end.
  if (from.empty()) return s;
  std::string out;
  size_t pos = 0;
  for (size_t f; (f = s.find(from, pos)) != std::string::npos; pos = f + from.size()) {
    out.append(s, pos, f - pos);
    out += to;
  }
  out.append(s, pos);
  return out;
}

std::string fillPlaceholders(std::string_view s,
                             std::initializer_list<std::pair<std::string_view, std::string_view>> fills) {
  std::string out;
  size_t pos = 0;
  while (pos < s.size()) {
    bool filled = false;
    // The first match in list order wins, so a placeholder that begins another one must be listed
    // after it.
    for (const auto& [from, to] : fills) {
      if (!from.empty() && s.substr(pos, from.size()) == from) {
        out += to;
        pos += from.size();
        filled = true;
        break;
      }
    }
    if (!filled) out += s[pos++];
  }
  return out;
}

std::string slug(std::string_view s) {
  std::string low = lower(s), out;
  bool dash = false;
  for (char c : low) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // A dash is only noted when a separator is met and written before the next kept character,
      // so none can lead or trail: "--Hello, World!" gives "hello-world". Bytes outside ASCII
      // count as separators too.
      if (dash && !out.empty()) out += '-';
      dash = false;
      out += c;
    } else {
      dash = true;
    }
  }
  return out;
}

std::string vformat(const char* fmt, va_list ap) {
  // The measuring call uses up ap, so the writing call needs a copy taken before it. A formatting
  // error gives a negative n and an empty string.
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // The size plus one lets vsnprintf put its NUL on the string's own terminator; without it the
  // last character would be lost.
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, ap2);
  va_end(ap2);
  return out;
}

std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string out = vformat(fmt, ap);
  va_end(ap);
  return out;
}

std::string durationText(int64_t s) {
  if (s < 0) s = 0;
  // 3725 seconds gives h = 1, m = 62 % 60 = 2 and sec = 5, shown as "1h2m5s".
  int64_t h = s / 3600, m = s / 60 % 60, sec = s % 60;
  if (h > 0) return format("%lldh%lldm%llds", (long long)h, (long long)m, (long long)sec);
  if (m > 0) return format("%lldm%llds", (long long)m, (long long)sec);
  return format("%llds", (long long)sec);
}

std::string bounded(std::string_view s, size_t most) {
  if (s.size() <= most) return std::string(s);
  // s[cut] is the first byte left out, so a continuation byte there means a split character. With
  // most = 2, "a" C3 A9 is cut back to "a". The ellipsis comes on top of `most`.
  size_t cut = most;
  // Back over continuation bytes to the start of the character that the cut would split.
  for (size_t back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80; back++) cut--;
  return std::string(s.substr(0, cut)) + "\u2026";
}
