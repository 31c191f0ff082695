// term: runs a program attached to a terminal of 250 x 50 and hands back what it prints;
// ends a process with every process it started; prepares window-less helper commands; and
// renders terminal output as a terminal shows it (screen.h). It knows nothing of the rest of
// the program.
#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace term {

// The setup's output is read through term::Screen (term/screen.h); Clean and Cleaner are the
// earlier way, kept as the baseline the terminal's benchmark measures it against.
// Cursor moves that stand for layout become spaces and line feeds, every other known control
// sequence is dropped, CR LF becomes LF. Stateless: a sequence cut at the end stays as it is.
// Bytes are bytes: text that is not valid UTF-8 is cleaned the same way.
std::string Clean(std::string_view s);

// A cursor-forward count above this yields this many spaces: the terminal is this wide, so no
// move goes further, and a hostile count cannot turn a few bytes into megabytes.
inline constexpr size_t kMaxCursorRight = 250;

// The most the streaming cleaner holds back for one unfinished sequence: one read's worth.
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

// The terminal a program of Start runs in, and what Start tells it of it through its
// environment: a type whose sequences term::Screen renders (tput, ncurses and Ninja's status
// line need one; "dumb" breaks tput) and the size, whatever the launcher was started from.
inline constexpr int kRows = 50, kCols = 250;
inline std::map<std::string, std::string> terminalEnv() {
  return {{"TERM", "xterm-256color"}, {"COLUMNS", std::to_string(kCols)}, {"LINES", std::to_string(kRows)}};
}

// What Wait answers when the end of the program could not be learned (its status was taken
// by someone else): the only negative status.
inline constexpr long long kNoStatus = -1;

// A program running in a terminal. Read until it returns 0 (end of stream), then Wait once.
// The stream ends once the program has ended and its output is read, even when a process it
// left in the background still holds the terminal. Nothing is ever written to its input.
// Read and Wait belong to one thread; Kill may come from any other. Dropped without Wait, it
// hangs up the terminal and lets the program be reaped in the background.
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
  // Blocks until the program has ended; releases the terminal; the exit status (a Windows
  // code is taken unsigned, a POSIX signal death is 128 + signal), or kNoStatus when it
  // could not be learned, which is never taken for success.
  long long Wait();

 private:
  std::unique_ptr<Impl> impl_;
};

// Starts `name` with `args` in folder `dir` (empty: the launcher's own), attached to a new
// terminal of 250 x 50 as its controlling terminal and standard streams, in a session of its
// own (on Linux below a reaper of its own, which takes in whatever it leaves behind and ends
// it all should the launcher die while the program runs), with the launcher's environment
// and terminalEnv();
// no shell: the arguments arrive as they are. A bare name is looked up on PATH (and PATHEXT
// on Windows) before anything is opened; a name with a folder part is taken as given, a
// relative one from `dir`. On an error nothing is left open
// or running; its text names the program ("exec: "x": executable file not found in $PATH") or
// the folder ("chdir /x: No such file or directory"), else it is the system's text.
Result<std::unique_ptr<Proc>> Start(const std::string& dir, const std::string& name,
                                    const std::vector<std::string>& args);

// Where Start and Command find the program `name`: a name with a separator as given (against
// the working folder), else the first executable file of that name in a folder of PATH.
Result<std::string> LookPath(const std::string& name);

// Ends `pid` and all its descendants, including ones that started a session of their own or
// ignore SIGTERM and SIGHUP, and the rest of its session; for a program Start made, all its
// reaper took in, orphans included. Returns once they are gone, within a few seconds at
// most. Silent: a pid that is gone (or 0, negative, or the launcher's own) is no error. On
// Windows the whole job a Start made for it ends; another pid goes through taskkill.
void Kill(int pid);

// An external program run without a console window and without a terminal: standard input
// from /dev/null (NUL), standard output to /dev/null unless collected, standard error to
// /dev/null; hidden window and CREATE_NO_WINDOW on Windows. Found like Start's program, on the
// launcher's PATH.
struct command {
  std::string name;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // added to the inherited environment, overriding
  std::string dir;                         // working folder; empty: the launcher's own
  bool collect = false;                    // collect standard output

  struct result {
    long long status = 0;  // exit status, as Proc::Wait tells it
    std::string output;    // standard output, when collected
  };
  // Runs it and waits for it (with `collect`, until its output ends). An error means it could
  // not be started, or its end could not be learned.
  Result<result> run() const;
  // Starts it and returns at once; a detached task reaps it; `collect` is ignored. An error
  // means it could not be started (the system's text).
  Status spawn() const;
};
command Command(std::string name, std::vector<std::string> args);

// The Windows command line for a program and its arguments, by the C run-time convention
// that CommandLineToArgvW undoes. Plain text logic, compiled and tested everywhere.
std::string composeCommandLine(const std::string& program, const std::vector<std::string>& args);

// Whether cmd.exe is what runs `program` (a path or a bare name): a .cmd or .bat file (a
// script), or cmd itself (the shell).
enum class cmdKind { none, script, shell };
cmdKind cmdKindOf(const std::string& program);
// True when cmd.exe cannot be given `arg` safely by any quoting: it expands %...% even inside
// quotes, a quote ends the quoting, a line break ends the command.
bool cmdCannotPass(std::string_view arg);
// The line on which cmd.exe (at `cmdExe`, for a script) runs `program` with `args`, each of
// them arriving whole, with nothing in them run: a script's path and every argument, or for
// the shell everything after its /c or /k, quoted for cmd and the whole wrapped for /s. An
// error (its code std::errc::invalid_argument) when the program or an argument is one that
// cmdCannotPass refuses.
Result<std::string> composeCmdLine(const std::string& cmdExe, const std::string& program,
                                   const std::vector<std::string>& args);

}  // namespace term
