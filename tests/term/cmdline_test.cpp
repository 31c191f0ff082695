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

namespace {

using term::cmdKind;
using term::cmdKindOf;
using term::composeCmdLine;

constexpr const char* kCmd = R"(C:\Windows\system32\cmd.exe)";

TEST(ComposeCmdLine, WhatRunsThroughCmd) {
  struct row {
    const char* program;
    cmdKind want;
  } rows[] = {
      {R"(C:\b\setup.cmd)", cmdKind::script},
      {R"(C:\b\SETUP.BAT)", cmdKind::script},
      {"cmd", cmdKind::shell},
      {R"(C:\Windows\System32\CMD.EXE)", cmdKind::shell},
      {"C:/w/cmd.exe", cmdKind::shell},
      {R"(C:\b\setup.exe)", cmdKind::none},
      {R"(C:\cmd\x.exe)", cmdKind::none},
      {"mycmd.exe", cmdKind::none},
      {"setup.cmd.exe", cmdKind::none},
  };
  for (const row& r : rows) EXPECT_EQ(cmdKindOf(r.program), r.want) << r.program;
}

// Every argument is quoted unless plain, the script's path too, and the line after /c is
// wrapped in one more pair of quotes for /s.
TEST(ComposeCmdLine, EachArgumentQuotedForCmd) {
  struct row {
    std::string program;
    std::vector<std::string> args;
    std::string want;
  } rows[] = {
      {R"(C:\b\setup.cmd)", {}, kCmd + std::string(R"( /d /e:on /v:off /s /c "C:\b\setup.cmd")")},
      {R"(C:\b\setup.cmd)",
       {R"(C:\Games\Tom&Jerry)", "-y"},
       kCmd + std::string(R"( /d /e:on /v:off /s /c "C:\b\setup.cmd "C:\Games\Tom&Jerry" -y")")},
      {R"(C:\Tom&notepad\b\setup.cmd)",
       {"", "a b", "x;y", "p,q", "k=v", "a^b", "(c)", "a|b", "a<b>c", "hi!", "Zoë"},
       kCmd +
           std::string(
               R"x( /d /e:on /v:off /s /c ""C:\Tom&notepad\b\setup.cmd" "" "a b" "x;y" "p,q" "k=v" "a^b" "(c)" "a|b" "a<b>c" "hi!" Zoë")x")},
      {R"(C:\b\setup.cmd)",
       {R"(C:\Games\)"},
       kCmd + std::string(R"( /d /e:on /v:off /s /c "C:\b\setup.cmd C:\Games\")")},
      {"cmd", {"/c", "echo", "A^B&mkdir;pwned2"}, R"(cmd /d /e:on /v:off /s /c "echo "A^B&mkdir;pwned2"")"},
      {R"(C:\W\cmd.exe)",
       {"/q", "/C", R"(C:\b\run.cmd)", "a b"},
       R"(C:\W\cmd.exe /d /e:on /v:off /q /s /C "C:\b\run.cmd "a b"")"},
      {"cmd", {"/?"}, "cmd /d /e:on /v:off /?"},
  };
  for (const row& r : rows) {
    auto line = composeCmdLine(kCmd, r.program, r.args);
    ASSERT_TRUE(line) << line.error().text;
    EXPECT_EQ(*line, r.want);
  }
}

// What cmd expands or ends whatever the quoting is refused, in an argument or in the path.
TEST(ComposeCmdLine, RefusesWhatCmdCannotBeGiven) {
  struct row {
    std::string program;
    std::vector<std::string> args;
  } rows[] = {
      {R"(C:\b\setup.cmd)", {"100%PATH% sure!"}}, {R"(C:\b\setup.cmd)", {"100%"}}, {R"(C:\b\setup.cmd)", {"a\"b"}},
      {R"(C:\b\setup.cmd)", {"ok", "a\nb"}},      {R"(C:\b\setup.cmd)", {"a\rb"}}, {R"(C:\100%\setup.cmd)", {"x"}},
      {"cmd", {"/c", "echo", "%PATH%"}},
  };
  for (const row& r : rows) {
    auto line = composeCmdLine(kCmd, r.program, r.args);
    ASSERT_FALSE(line) << *line;
    EXPECT_EQ(line.error().code, std::make_error_code(std::errc::invalid_argument));
    EXPECT_NE(line.error().text.find("cannot be given it safely"), std::string::npos) << line.error().text;
  }
  EXPECT_TRUE(term::cmdCannotPass(std::string("a\0b", 3)));
  EXPECT_FALSE(term::cmdCannotPass(R"(C:\Games\Tom&Jerry (x) ^!;,=)"));
}

}  // namespace
