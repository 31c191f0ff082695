// The Windows command line's cases: a program and its arguments with the exact line that
// composeCommandLine makes of them, and the pieces random programs and arguments are made
// of. The text test checks the lines; on Windows the same cases go through a real process.
#pragma once
#include <string>
#include <vector>

struct cmdlineCase {
  std::string program;
  std::vector<std::string> args;
  std::string want;
};

inline const std::vector<cmdlineCase>& cmdlineCases() {
  static const std::vector<cmdlineCase> rows = {
      {R"(C:\tools\setup.exe)", {}, R"(C:\tools\setup.exe)"},
      {R"(C:\Program Files\PowerShell\7\pwsh.exe)",
       {"-File", "setup.ps1"},
       R"("C:\Program Files\PowerShell\7\pwsh.exe" -File setup.ps1)"},
      {"\"odd.exe", {}, "\"odd.exe\""},   // begins with a quote: quoted, quote gone
      {"a\"b.exe", {"x"}, "a\"b.exe x"},  // a quote further in is left alone
      {"C:\\my \"dir\"\\x.exe", {}, "\"C:\\my dir\\x.exe\""},
      {"", {"a"}, "\"\" a"},
      {"tab\there.exe", {}, "\"tab\there.exe\""},
      {"p", {""}, "p \"\""},
      {"p", {"a b"}, "p \"a b\""},
      {"p", {"a\tb"}, "p \"a\tb\""},
      {"p", {"say \"hi\""}, R"(p "say \"hi\"")"},
      {"p", {"\""}, R"(p \")"},
      {"p", {"a\"b"}, R"(p a\"b)"},
      {"p", {R"(a\)"}, R"(p a\)"},  // no quote follows: as it is
      {"p", {R"(C:\dir with space\)"}, R"(p "C:\dir with space\\")"},
      {"p", {R"(a\"b)"}, R"(p a\\\"b)"},
      {"p", {R"(a\\"b c)"}, R"(p "a\\\\\"b c")"},
      {"p", {R"(\\server\share\x)"}, R"(p \\server\share\x)"},
      {"p", {R"(trail\\)", "x y"}, R"(p trail\\ "x y")"},
      {"p", {"-Only=a,c", "-Game=D:\\Games\\My Game"}, "p -Only=a,c \"-Game=D:\\Games\\My Game\""},
      {"p", {"100%", "a & b ^ (c)", "ünï"}, "p 100% \"a & b ^ (c)\" ünï"},
  };
  return rows;
}

// What random programs and arguments are made of: blanks, quotes, backslashes (twice, so
// runs of them come often), a non-ASCII letter and the characters cmd would act on.
inline const std::vector<std::string> cmdlineArgPieces = {"a", "b", " ", "\t", "\"", "\\", "\\", "é", "%"};
inline const std::vector<std::string> cmdlineProgPieces = {"a", "\\", ":", ".", " ", "\"", "x"};

// The program as CommandLineToArgvW reads it back: a program that had to be quoted (empty,
// holding a blank, or beginning with a quote) has lost its quotes; any other is unchanged.
inline std::string programReadBack(const std::string& program) {
  bool quoted = program.empty() || program[0] == '"' || program.find_first_of(" \t") != std::string::npos;
  std::string out;
  for (char c : program)
    if (!quoted || c != '"') out += c;
  return out;
}
