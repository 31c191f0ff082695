// The Windows command line: a table of exact lines, and a round trip through a parser written
// here from the rules CommandLineToArgvW follows (the program name up to a blank or between
// quotes, with no escapes; then 2n backslashes and a quote give n backslashes and toggle the
// quoting, 2n+1 give n and a literal quote, a doubled quote inside quotes is a literal quote,
// other backslashes are literal).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "term/cmdline_cases.h"
#include "term/term.h"

namespace {

using term::composeCommandLine;

std::vector<std::string> parseCommandLine(const std::string& line) {
  std::vector<std::string> argv;
  size_t i = 0, n = line.size();
  std::string prog;
  if (i < n && line[i] == '"') {
    ++i;
    while (i < n && line[i] != '"') prog += line[i++];
    if (i < n) ++i;
  } else {
    while (i < n && line[i] != ' ' && line[i] != '\t') prog += line[i++];
  }
  argv.push_back(prog);
  for (;;) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    size_t slashes = 0;
    while (i < n) {
      char c = line[i];
      if (c == '\\') {
        ++slashes;
        ++i;
        continue;
      }
      if (c == '"') {
        arg.append(slashes / 2, '\\');
        if (slashes % 2 == 1) {
          arg += '"';
          ++i;
        } else if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
        slashes = 0;
        continue;
      }
      arg.append(slashes, '\\');
      slashes = 0;
      if ((c == ' ' || c == '\t') && !quoted) break;
      arg += c;
      ++i;
    }
    arg.append(slashes, '\\');
    argv.push_back(arg);
  }
  return argv;
}

TEST(ComposeCommandLine, Table) {
  for (const cmdlineCase& r : cmdlineCases()) {
    std::string line = composeCommandLine(r.program, r.args);
    EXPECT_EQ(line, r.want);
    auto parsed = parseCommandLine(line);
    ASSERT_EQ(parsed.size(), r.args.size() + 1) << line;
    for (size_t i = 0; i < r.args.size(); ++i) EXPECT_EQ(parsed[i + 1], r.args[i]) << line;
  }
}

TEST(ComposeCommandLine, RoundTrip) {
  const auto& argPieces = cmdlineArgPieces;
  const auto& progPieces = cmdlineProgPieces;
  std::mt19937 rng(7);
  for (int iter = 0; iter < 100000; ++iter) {
    std::string prog;
    for (size_t k = rng() % 8; k > 0; --k) prog += progPieces[rng() % progPieces.size()];
    std::vector<std::string> args(rng() % 4);
    for (std::string& a : args)
      for (size_t k = rng() % 9; k > 0; --k) a += argPieces[rng() % argPieces.size()];
    std::string wantProg = programReadBack(prog);
    std::string line = composeCommandLine(prog, args);
    auto parsed = parseCommandLine(line);
    ASSERT_EQ(parsed.size(), args.size() + 1) << line;
    EXPECT_EQ(parsed[0], wantProg) << line;
    for (size_t i = 0; i < args.size(); ++i) ASSERT_EQ(parsed[i + 1], args[i]) << line;
  }
}

}  // namespace
