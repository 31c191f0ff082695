// The Windows command line for a program and its arguments, by the C run-time convention
// that CommandLineToArgvW undoes, and the one for cmd.exe, which reads its line by rules of
// its own. Plain text logic: compiled and tested on every system; so is Command, which only
// records what to run.
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "term/term.h"

namespace term {
namespace {

// The program name: CommandLineToArgvW reads it up to the next space or tab, or, when it
// begins with a quote, up to the next quote, with no escapes. So it is quoted when empty,
// when it holds a blank or control character, or when it begins with a quote; a quoted one
// cannot hold a quote and loses its quotes.
void appendProgram(std::string& b, const std::string& p) {
  bool quote = p.empty() || p[0] == '"';
  for (unsigned char c : p) quote = quote || c <= ' ';
  if (!quote) {
    b += p;
    return;
  }
  b += '"';
  for (char c : p)
    if (c != '"') b += c;
  b += '"';
}

// An argument: quoted when empty or when it holds a space or tab; a quote is escaped with a
// backslash, and the backslashes right before a quote or before the closing quote are
// doubled. Other backslashes mean themselves.
void appendArg(std::string& b, const std::string& a) {
  if (a.empty()) {
    b += "\"\"";
    return;
  }
  bool quote = a.find_first_of(" \t") != std::string::npos;
  if (quote) b += '"';
  size_t slashes = 0;
  for (char c : a) {
    if (c == '\\') {
      ++slashes;
    } else {
      if (c == '"') b.append(slashes + 1, '\\');
      slashes = 0;
    }
    b += c;
  }
  if (quote) {
    b.append(slashes, '\\');
    b += '"';
  }
}

bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool endsWithText(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && sameText(s.substr(s.size() - tail.size()), tail);
}

// An argument on cmd.exe's line: inside quotes cmd takes & | < > ^ ( ) , ; = and blanks as
// text (with delayed expansion off, ! too), and a batch file's %1 is the whole quoted text. So
// anything but a few plain characters is quoted; nothing inside needs an escape, since what
// would (% and ") is refused before.
void appendCmdArg(std::string& b, const std::string& a) {
  bool quote = a.empty();
  for (unsigned char c : a) {
    bool plain = c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::string_view("#$*+-./:?@\\_").find(static_cast<char>(c)) != std::string_view::npos;
    quote = quote || !plain;
  }
  if (quote) b += '"';
  b += a;
  if (quote) b += '"';
}

}  // namespace

cmdKind cmdKindOf(const std::string& program) {
  if (endsWithText(program, ".cmd") || endsWithText(program, ".bat")) return cmdKind::script;
  size_t slash = program.find_last_of("\\/:");
  std::string_view file = std::string_view(program).substr(slash == std::string::npos ? 0 : slash + 1);
  if (sameText(file, "cmd") || sameText(file, "cmd.exe")) return cmdKind::shell;
  return cmdKind::none;
}

bool cmdCannotPass(std::string_view arg) {
  return arg.find_first_of(std::string_view("%\"\r\n\0", 5)) != std::string_view::npos;
}

Result<std::string> composeCmdLine(const std::string& cmdExe, const std::string& program,
                                   const std::vector<std::string>& args) {
  cmdKind kind = cmdKindOf(program);
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  for (const std::string& a : all)
    if (cmdCannotPass(a))
      return fail(Error(
          "cmd.exe would read the % or \" in \"" + a + "\" itself, so a .cmd or .bat program cannot be given it safely",
          std::make_error_code(std::errc::invalid_argument)));
  // No AutoRun commands, extensions on, delayed expansion off; /s: cmd drops the outer quotes
  // of the line after /c and nothing else.
  std::string b;
  appendProgram(b, kind == cmdKind::shell ? program : cmdExe);
  b += " /d /e:on /v:off";
  size_t i = 0;
  if (kind == cmdKind::shell) {
    // cmd's own switches, up to the /c or /k that begins the command.
    for (; i < args.size() && !sameText(args[i], "/c") && !sameText(args[i], "/k"); ++i) {
      b += ' ';
      appendArg(b, args[i]);
    }
    if (i == args.size()) return b;
    b += " /s " + args[i++] + " \"";
  } else {
    b += " /s /c \"";
    appendCmdArg(b, program);
  }
  for (bool first = kind == cmdKind::shell; i < args.size(); ++i, first = false) {
    if (!first) b += ' ';
    appendCmdArg(b, args[i]);
  }
  b += '"';
  return b;
}

std::string composeCommandLine(const std::string& program, const std::vector<std::string>& args) {
  std::string b;
  appendProgram(b, program);
  for (const std::string& a : args) {
    b += ' ';
    appendArg(b, a);
  }
  return b;
}

command Command(std::string name, std::vector<std::string> args) {
  command c;
  c.name = std::move(name);
  c.args = std::move(args);
  return c;
}

}  // namespace term
