// Terminal output into plain text. Clean is the reference: three RE2 patterns, four passes.
// Cleaner is the streaming form the build's read loop uses: the same four passes as four
// hand-written byte scanners in a pipeline, each holding back only the start of a match it
// cannot decide yet, so any split of the stream yields what Clean gives for the whole; and,
// for speed, one scan that does the three escape passes at once wherever that provably gives
// the same bytes, falling back to the pipeline where it does not.
#include <re2/re2.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/text.h"
#include "term/term.h"

namespace term {
namespace {

// Bytes, not UTF-8: "[^\x07]" must match every byte but the bell, valid UTF-8 or not, the way
// the streaming scanners below read it.
RE2::Options byteOptions() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}

struct Patterns {
  RE2 cursorRight{"\\x1b\\[(\\d*)C", byteOptions()};
  RE2 toLineStart{"\\x1b\\[\\d+;1H", byteOptions()};
  RE2 escapes{"\\x1b\\[[0-9;?]*[A-Za-z]|\\x1b\\][^\\x07]*\\x07|\\x1b[=>]", byteOptions()};
};

const Patterns& patterns() {
  static const Patterns p;  // compiled once, shared read-only
  return p;
}

// The count of a cursor-forward sequence from its digits: none, or too many to read, is 1.
size_t cursorRightCount(std::string_view digits) {
  if (digits.empty()) return 1;
  uint64_t n = 0;
  for (char c : digits) {
    uint64_t d = static_cast<unsigned>(c - '0');
    // Checked before the multiply, which would wrap past 2^64 into a small count.
    if (n > (static_cast<uint64_t>(INT64_MAX) - d) / 10) return 1;  // not readable as a number
    n = n * 10 + d;
  }
  return n > kMaxCursorRight ? kMaxCursorRight : static_cast<size_t>(n);
}

}  // namespace

std::string Clean(std::string_view s) {
  const Patterns& p = patterns();
  // Pass 1: cursor forward becomes that many spaces.
  std::string a;
  a.reserve(s.size());
  {
    re2::StringPiece in(s.data(), s.size());
    re2::StringPiece m[2];
    size_t pos = 0;
    while (pos < s.size() && p.cursorRight.Match(in, pos, s.size(), RE2::UNANCHORED, m, 2)) {
      size_t at = static_cast<size_t>(m[0].data() - s.data());
      a.append(s.substr(pos, at - pos));
      a.append(cursorRightCount(std::string_view(m[1].data(), m[1].size())), ' ');
      pos = at + m[0].size();
    }
    if (pos < s.size()) a.append(s.substr(pos));
  }
  // Pass 2: cursor to column 1 of a row becomes a line feed. Pass 3: the rest goes.
  RE2::GlobalReplace(&a, p.toLineStart, "\n");
  RE2::GlobalReplace(&a, p.escapes, "");
  // Pass 4: CR LF becomes LF.
  std::string out;
  out.reserve(a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == '\r' && i + 1 < a.size() && a[i + 1] == '\n') continue;
    out.push_back(a[i]);
  }
  return out;
}

// ---- the streaming form ----

namespace {

constexpr char ESC = '\x1b';
constexpr char BEL = '\x07';
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool isParam(char c) { return isDigit(c) || c == ';' || c == '?'; }

// What a scanner says about the text at a lead byte: no match, a match of `len` bytes (its
// replacement already appended to the output), or "cannot tell before more input".
constexpr size_t kNo = 0;
constexpr size_t kMore = static_cast<size_t>(-1);

// The longest a scanner looks from a lead byte: a sequence longer than this is taken as no
// match. This keeps the held-back tail, and so the delay on screen, under one read.
inline size_t undecided(size_t at, size_t end, bool final) { return (final || end - at >= kMaxHeld) ? kNo : kMore; }

// ESC [ digits* C  ->  spaces
size_t matchCursorRight(std::string_view s, size_t at, bool final, std::string& out) {
  size_t n = s.size();
  size_t lim = std::min(n, at + kMaxHeld);
  size_t j = at + 1;
  if (j >= lim) return undecided(at, n, final);
  if (s[j] != '[') return kNo;
  ++j;
  while (j < lim && isDigit(s[j])) ++j;
  if (j >= lim) return undecided(at, n, final);
  if (s[j] != 'C') return kNo;
  out.append(cursorRightCount(s.substr(at + 2, j - at - 2)), ' ');
  return j + 1 - at;
}

// ESC [ digits+ ; 1 H  ->  LF
size_t matchLineStart(std::string_view s, size_t at, bool final, std::string& out) {
  size_t n = s.size();
  size_t lim = std::min(n, at + kMaxHeld);
  size_t j = at + 1;
  if (j >= lim) return undecided(at, n, final);
  if (s[j] != '[') return kNo;
  ++j;
  size_t digits = j;
  while (j < lim && isDigit(s[j])) ++j;
  if (j >= lim) return undecided(at, n, final);
  if (j == digits) return kNo;
  for (char want : {';', '1', 'H'}) {
    if (j >= lim) return undecided(at, n, final);
    if (s[j] != want) return kNo;
    ++j;
  }
  out.push_back('\n');
  return j - at;
}

// ESC [ [0-9;?]* letter  |  ESC ] not-BEL* BEL  |  ESC = | ESC >  ->  nothing
size_t matchEscape(std::string_view s, size_t at, bool final, std::string&) {
  size_t n = s.size();
  size_t lim = std::min(n, at + kMaxHeld);
  size_t j = at + 1;
  if (j >= lim) return undecided(at, n, final);
  char c = s[j];
  if (c == '=' || c == '>') return 2;
  if (c == '[') {
    ++j;
    while (j < lim && isParam(s[j])) ++j;
    if (j >= lim) return undecided(at, n, final);
    return isLetter(s[j]) ? j + 1 - at : kNo;
  }
  if (c == ']') {
    ++j;
    const void* bel = j < lim ? std::memchr(s.data() + j, BEL, lim - j) : nullptr;
    if (!bel) return undecided(at, n, final);
    return static_cast<size_t>(static_cast<const char*>(bel) - s.data()) + 1 - at;
  }
  return kNo;
}

// CR LF  ->  LF
size_t matchCrLf(std::string_view s, size_t at, bool final, std::string& out) {
  if (at + 1 >= s.size()) return final ? kNo : kMore;
  if (s[at + 1] != '\n') return kNo;
  out.push_back('\n');
  return 2;
}

// One pass over a stream: `held` is the undecided start of a match from the last call.
// Appends the pass's output for everything it could decide to `out`.
template <size_t (*match)(std::string_view, size_t, bool, std::string&)>
void pass(char lead, std::string& held, std::string_view in, bool final, std::string& out, std::string& scratch) {
  std::string_view s = in;
  if (!held.empty()) {
    scratch.swap(held);
    scratch.append(in);
    held.clear();
    s = scratch;
  }
  size_t i = 0;
  while (i < s.size()) {
    const void* hit = std::memchr(s.data() + i, lead, s.size() - i);
    if (!hit) break;
    size_t at = static_cast<size_t>(static_cast<const char*>(hit) - s.data());
    out.append(s.data() + i, at - i);
    size_t r = match(s, at, final, out);
    if (r == kMore) {
      held.assign(s.data() + at, s.size() - at);
      scratch.clear();
      return;
    }
    if (r == kNo) {
      out.push_back(lead);
      i = at + 1;
    } else {
      i = at + r;
    }
  }
  if (i < s.size()) out.append(s.data() + i, s.size() - i);
  scratch.clear();
}

// The three escape passes in one scan, for a stream at rest (nothing held by passes 2 and 3):
// at each ESC the first pass that matches there decides, which equals running them one after
// another as long as no pass-1 match is replaced by nothing (ESC[0C would join its neighbours
// for passes 2 and 3) and no window title holds an ESC (inner replacements would change its
// length for the bound). On those, and on a sequence that reaches the bound, it gives up
// (returns npos) and the passes run one by one. Otherwise it returns where it stopped: the
// first ESC it cannot decide yet, moved back to the ESC before when that one was decided by
// reading this one (a pass-1 removal here could still join it).
size_t scanAtRest(std::string_view t, std::string& out) {
  constexpr size_t npos = std::string_view::npos;
  const char* d = t.data();
  size_t n = t.size();
  size_t i = 0;
  size_t lastEsc = npos, lastOut = 0, lastStop = npos;
  for (;;) {
    const void* hit = i < n ? std::memchr(d + i, ESC, n - i) : nullptr;
    if (!hit) {
      out.append(d + i, n - i);
      return n;
    }
    size_t e = static_cast<size_t>(static_cast<const char*>(hit) - d);
    out.append(d + i, e - i);
    size_t lim = std::min(n, e + kMaxHeld);
    bool bounded = lim < n || n - e >= kMaxHeld;  // the bound, not the end, limits the look
    size_t stop = npos;                           // where a no-match was decided
    size_t j = e + 1;
    if (j >= lim) {
      if (bounded) return npos;
      goto undecided;
    }
    switch (d[j]) {
      case '=':
      case '>':
        i = e + 2;
        lastStop = npos;
        continue;
      case ']': {
        const void* bel = e + 2 < lim ? std::memchr(d + e + 2, BEL, lim - e - 2) : nullptr;
        if (!bel) {
          if (bounded) return npos;
          goto undecided;
        }
        size_t b = static_cast<size_t>(static_cast<const char*>(bel) - d);
        if (std::memchr(d + e + 1, ESC, b - e - 1)) return npos;
        i = b + 1;
        lastStop = npos;
        continue;
      }
      case '[':
        break;
      default:
        stop = j;
        goto nomatch;
    }
    {
      size_t k = e + 2, ds = k;
      while (k < lim && isDigit(d[k])) ++k;
      if (k >= lim) {
        if (bounded) return npos;
        goto undecided;
      }
      if (d[k] == 'C') {
        size_t count = cursorRightCount(std::string_view(d + ds, k - ds));
        if (count == 0) return npos;
        out.append(count, ' ');
        i = k + 1;
        lastStop = npos;
        continue;
      }
      if (d[k] == ';' && k > ds) {
        if (k + 2 >= lim) {
          if (bounded) return npos;
          goto undecided;
        }
        if (d[k + 1] == '1' && d[k + 2] == 'H') {
          out.push_back('\n');
          i = k + 3;
          lastStop = npos;
          continue;
        }
      }
      size_t m = k;
      while (m < lim && isParam(d[m])) ++m;
      if (m >= lim) {
        if (bounded) return npos;
        goto undecided;
      }
      if (isLetter(d[m])) {
        i = m + 1;
        lastStop = npos;
        continue;
      }
      stop = m;
    }
  nomatch:
    out.push_back(ESC);
    lastEsc = e;
    lastOut = out.size() - 1;
    lastStop = d[stop] == ESC ? stop : npos;
    i = e + 1;
    continue;
  undecided:
    if (lastStop == e) {
      out.resize(lastOut);
      return lastEsc;
    }
    return e;
  }
}

}  // namespace

void Cleaner::run(std::string_view chunk, bool final, std::string& out) {
  a_.clear();
  b_.clear();
  c_.clear();
  bool scanned = false;
  if (scanner_ && !final && held_[1].empty() && held_[2].empty()) {
    std::string_view t = chunk;
    if (!held_[0].empty()) {
      a_.swap(held_[0]);
      a_.append(chunk);
      t = a_;
    }
    size_t stop = scanAtRest(t, c_);
    if (stop != std::string_view::npos) {
      held_[0].assign(t.substr(stop));
      scanned = true;
    } else {
      if (!a_.empty()) held_[0].assign(a_, 0, a_.size() - chunk.size());  // as it was
      a_.clear();
      c_.clear();
    }
  }
  if (!scanned) {
    pass<matchCursorRight>(ESC, held_[0], chunk, final, a_, scratch_);
    pass<matchLineStart>(ESC, held_[1], a_, final, b_, scratch_);
    pass<matchEscape>(ESC, held_[2], b_, final, c_, scratch_);
  }
  out.swap(held_[4]);  // the incomplete character held back last time comes first
  pass<matchCrLf>('\r', held_[3], c_, final, out, scratch_);
  size_t cut = final ? out.size() : utf8Cut(out);
  held_[4].assign(out, cut, std::string::npos);
  out.resize(cut);
}

std::string Cleaner::feed(std::string_view chunk) {
  std::string out;
  bool idle = true;
  for (const std::string& h : held_) idle = idle && h.empty();
  // Most reads of plain text: nothing held, nothing to change.
  if (idle && !std::memchr(chunk.data(), ESC, chunk.size()) && !std::memchr(chunk.data(), '\r', chunk.size())) {
    size_t cut = utf8Cut(chunk);
    out.assign(chunk.substr(0, cut));
    held_[4].assign(chunk.substr(cut));
    return out;
  }
  run(chunk, false, out);
  return out;
}

std::string Cleaner::flush() {
  std::string out;
  run({}, true, out);
  return out;
}

}  // namespace term
