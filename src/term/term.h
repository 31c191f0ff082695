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
// Bytes are bytes: text that is not valid UTF-8 is cleaned the same way.
std::string Clean(std::string_view s);

// A cursor-forward count above this yields this many spaces (no terminal line is wider; a
// corrupt count must not ask for gigabytes).
inline constexpr size_t kMaxCursorRight = 1 << 16;

inline constexpr size_t kMaxHeld = 4096;

// Clean for a stream read in pieces: an unfinished tail (a cut escape sequence, a CR whose LF
// may follow, a partial UTF-8 character) is held back and joined to the next piece, so any
// split of the stream yields exactly Clean of the whole. One bound keeps the screen live: a
// control sequence still unfinished after kMaxHeld bytes (a window title whose bell never
// comes) is taken as not a sequence, as Clean takes one that never ends; so the two differ
// only on a sequence longer than that which does end later.
class Cleaner {
 public:
  // `scanner` false: the four passes one by one only, never the one-scan shortcut (for tests
  // that check each against Clean).
  explicit Cleaner(bool scanner = true) : scanner_(scanner) {}
  std::string feed(std::string_view chunk);
  std::string flush();  // the held-back tail at the end of the stream, as Clean leaves it

 private:
  void run(std::string_view chunk, bool final, std::string& out);
  std::string held_[5];  // per pass the undecided start of a match; then a partial character
  std::string a_, b_, c_, scratch_;
  bool scanner_ = true;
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
