// The composed command line read back by a real process: argv_echo reports what
// CommandLineToArgvW and its C run-time make of the line it was started with.
#include <gtest/gtest.h>

#include <random>

#include "term/cmdline_cases.h"
#include "term/term.h"
#include "windows/win.h"

namespace {

struct echoed {
  std::vector<std::string> shell, crt;
};

std::string unhex(const std::string& h) {
  std::string s;
  for (size_t i = 0; i + 1 < h.size(); i += 2) s += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return s;
}

// Starts argv_echo with `line` as its whole command line.
echoed echo(const std::string& line) {
  auto r = wintest::runLine(wintest::beside(L"argv_echo.exe"), widen(line));
  echoed e;
  if (!r) {
    ADD_FAILURE() << "argv_echo did not start: " << systemText(GetLastError());
    return e;
  }
  EXPECT_EQ(r->code, 0u);
  size_t at = 0;
  while (at < r->out.size()) {
    size_t nl = r->out.find('\n', at);
    std::string l = r->out.substr(at, nl - at);
    at = nl == std::string::npos ? r->out.size() : nl + 1;
    if (l.rfind("shell ", 0) == 0)
      e.shell.push_back(unhex(l.substr(6)));
    else if (l.rfind("crt ", 0) == 0)
      e.crt.push_back(unhex(l.substr(4)));
    else
      ADD_FAILURE() << "argv_echo printed " << l;
  }
  return e;
}

// Every argument arrives as given, and the program as CommandLineToArgvW reads it. The C
// run-time reads the arguments the same way, for a program that could be a file's path: one
// with a quote inside or a backslash at the end (before the closing quote) is read
// differently by each run-time.
void expectRoundTrip(const std::string& program, const std::vector<std::string>& args) {
  std::string line = term::composeCommandLine(program, args);
  echoed e = echo(line);
  std::vector<std::string> want{programReadBack(program)};
  want.insert(want.end(), args.begin(), args.end());
  EXPECT_EQ(e.shell, want) << line;
  if (program.find('"') == std::string::npos && (program.empty() || program.back() != '\\')) {
    ASSERT_EQ(e.crt.size(), want.size()) << line;
    EXPECT_EQ(std::vector<std::string>(e.crt.begin() + 1, e.crt.end()), args) << line;
  }
}

TEST(WindowsCommandLine, TableReadBackByAProcess) {
  for (const cmdlineCase& c : cmdlineCases()) expectRoundTrip(c.program, c.args);
}

TEST(WindowsCommandLine, RandomPiecesReadBackByAProcess) {
  std::mt19937 rng(11);
  for (int iter = 0; iter < 60; ++iter) {
    std::string prog;
    for (size_t k = rng() % 8; k > 0; --k) prog += cmdlineProgPieces[rng() % cmdlineProgPieces.size()];
    std::vector<std::string> args(rng() % 24);
    for (std::string& a : args)
      for (size_t k = rng() % 9; k > 0; --k) a += cmdlineArgPieces[rng() % cmdlineArgPieces.size()];
    expectRoundTrip(prog, args);
    if (HasFailure()) break;
  }
}

}  // namespace
