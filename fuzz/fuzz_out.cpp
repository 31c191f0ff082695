// The build output reader: setup output read in pieces the fuzzer chooses, through the
// streaming cleaner into App::out, as the build does. The screen never holds more than 5000
// lines of at most maxLineBytes, the log gets every cleaned byte with CR as LF, and the lines
// and the step are those of the whole text read at once by the plain rules below, whatever
// the pieces were.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/text.h"
#include "long_sequence.h"
#include "pipeline/output.h"
#include "pipeline/task.h"
#include "split.h"
#include "term/term.h"

namespace {

constexpr size_t cap = 5000;

struct screenText {
  std::deque<std::string> lines{""};
  int64_t step = 0, steps = 0;
  std::string stepText = "before any step";
};

// A decimal number as the step line gives it; past the largest 64-bit value, that value.
int64_t number(std::string_view d) {
  int64_t v = 0;
  for (char c : d) {
    if (v > (INT64_MAX - (c - '0')) / 10) return INT64_MAX;
    v = v * 10 + (c - '0');
  }
  return v;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "[n/m]", blanks, then some text, on the trimmed line.
void stepOf(const std::string& line, screenText& s) {
  std::string t = trim(line);
  size_t i = 0;
  if (t.empty() || t[i++] != '[') return;
  size_t a = i;
  while (i < t.size() && isDigit(t[i])) i++;
  if (i == a || i >= t.size() || t[i] != '/') return;
  size_t b = ++i;
  while (i < t.size() && isDigit(t[i])) i++;
  if (i == b || i >= t.size() || t[i] != ']') return;
  size_t after = ++i;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\f' || t[i] == '\r')) i++;
  if (i >= t.size()) return;
  s.step = number(std::string_view(t).substr(a, b - 1 - a));
  s.steps = number(std::string_view(t).substr(b, after - 1 - b));
  s.stepText = t.substr(i);
}

screenText readWhole(const std::string& text) {
  screenText s;
  // A screen line takes whole pieces up to its cap and drops the rest up to its end.
  auto add = [&](const std::string& piece) {
    if (s.lines.back().size() + piece.size() <= maxLineBytes) s.lines.back() += piece;
  };
  for (char32_t c : runes(text)) {
    if (c == '\t') {
      add("    ");
    } else if (c == '\n') {
      stepOf(s.lines.back(), s);
      s.lines.emplace_back();
      if (s.lines.size() > cap) s.lines.pop_front();
    } else if (c == '\r') {
      s.lines.back().clear();
    } else {
      add(fromRunes(&c, &c + 1));
    }
  }
  return s;
}

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "out: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  splitInput input = splitWhereTheFuzzerSays(in);
  const std::string& raw = input.text;
  const std::vector<size_t>& at = input.ends;

  App a;
  std::FILE* log = std::tmpfile();
  auto run = beginRun(a, plan{}, ownedLog(log), "", std::chrono::system_clock::now());
  a.view.with([](buildView& v) { v.stepText = "before any step"; });
  term::Cleaner cleaner;
  size_t from = 0;
  for (size_t to : at) {
    run->out(cleaner.feed(std::string_view(raw).substr(from, to - from)));
    from = to;
    bool bad = a.view.read([](const buildView& v) { return v.lines.empty() || v.lines.size() > cap; });
    if (bad) fault("the line count left 1 to 5000");
    if (a.view.read([](const buildView& v) { return v.lines.back().size() > maxLineBytes; }))
      fault("a line grew past its cap");
  }
  run->out(cleaner.flush());

  std::string cleaned = term::Clean(raw);
  std::string logged;
  std::rewind(log);
  for (int c; (c = std::fgetc(log)) != EOF;) logged.push_back(char(c));
  buildView v = a.view.copy();
  std::string want = cleaned;
  for (char& c : want)
    if (c == '\r') c = '\n';
  if (!mayHoldLongSequence(raw)) {
    if (logged != want) fault("the log is not the cleaned output with CR as LF");
    screenText s = readWhole(cleaned);
    if (std::vector<std::string>(s.lines.begin(), s.lines.end()) != v.lines) fault("the lines differ from one reading");
    if (s.step != v.step || s.steps != v.steps || s.stepText != v.stepText) fault("the step differs from one reading");
  }
  return 0;
}
