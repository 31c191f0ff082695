// The Windows command line for a program and its arguments, by the C run-time convention
// that CommandLineToArgvW undoes. Plain text logic: compiled and tested on every system; so
// is Command, which only records what to run.
#include <string>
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

}  // namespace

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
