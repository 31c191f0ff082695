// term: runs a program attached to a terminal of 250 x 50 and hands back what it prints;
// ends a process with every process it started; prepares window-less helper commands; and
// turns terminal output into plain text. It knows nothing of the rest of the program.
#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace term {

// Cursor moves that stand for layout become spaces and line feeds, every other known control
// sequence is dropped, CR LF becomes LF. Stateless: a sequence cut at the end stays as it is.
std::string Clean(std::string_view s);

// Clean for a stream read in pieces: an unfinished tail (a cut escape sequence, a CR whose LF
// may follow, a partial UTF-8 character) is held back and joined to the next piece, so any
// split of the stream yields exactly Clean of the whole.
class Cleaner {
 public:
  std::string feed(std::string_view chunk);
  std::string flush();  // the held-back tail, as it is, at the end of the stream

 private:
  std::string tail_;
};

// A program running in a terminal. Read until it returns 0 (end of stream), then Wait once.
class Proc {
 public:
  struct Impl;
  explicit Proc(std::unique_ptr<Impl> impl);
  ~Proc();
  Proc(const Proc&) = delete;
  Proc& operator=(const Proc&) = delete;

  int Pid = 0;
  // Up to n bytes of output as they come; 0 at the end of the stream or on a read error.
  size_t Read(char* buf, size_t n);
  // Blocks until the program has ended; releases the terminal; the exit status (never
  // negative: a Windows code is taken unsigned, a POSIX signal death is 128 + signal).
  long long Wait();

 private:
  std::unique_ptr<Impl> impl_;
};

// Starts `name` (looked up on PATH unless it has a folder part) with `args` in folder `dir`.
Result<std::unique_ptr<Proc>> Start(const std::string& dir, const std::string& name,
                                    const std::vector<std::string>& args);

// Ends `pid` and all its descendants; returns once they are gone (bounded). Silent.
void Kill(int pid);

// An external program run without a console window and without a terminal.
struct command {
  std::string name;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // added to the inherited environment, overriding
  std::string dir;                         // working folder; empty means the program's own
  bool collect = false;                    // collect standard output

  struct result {
    long long status = 0;  // exit status
    std::string output;    // standard output, when collected
  };
  // Runs it and waits for it. An error means it could not be started.
  Result<result> run() const;
  // Starts it and returns at once; a detached task reaps it. An error means it could not be
  // started (the system's text).
  Status spawn() const;
};
command Command(std::string name, std::vector<std::string> args);

// The Windows command line for a program and its arguments, by the C run-time convention
// that CommandLineToArgvW undoes. Plain text logic, compiled and tested everywhere.
std::string composeCommandLine(const std::string& program, const std::vector<std::string>& args);

}  // namespace term
