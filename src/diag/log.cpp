// launcher.log: one appending write per entry, no handle kept, so concurrent runs and
// threads interleave whole lines. fatal and the guard serve the start-up thread only (on
// Windows the crash report runs on a thread of its own while that thread waits).
#include "diag/log.h"

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/file.h"
#include "base/fs.h"
#include "base/lang.h"
#include "base/portable.h"
#include "base/text.h"

std::string logPath() {
  std::string dir = launcherDir();
  if (dir.empty()) dir = joinPath(tempDir(), "corvane-launcher");
  (void)makeDirs(dir, 0755);
  return joinPath(dir, "launcher.log");
}

std::string rfc3339Now() {
  std::time_t t = std::time(nullptr);
  std::tm lt{};
#if defined(_WIN32)
  localtime_s(&lt, &t);
  std::tm ut{};
  gmtime_s(&ut, &t);
  ut.tm_isdst = lt.tm_isdst;  // both read back as local time: their difference is the offset
  std::tm l2 = lt;
  long off = long(std::difftime(std::mktime(&l2), std::mktime(&ut)));
#else
  localtime_r(&t, &lt);
  long off = lt.tm_gmtoff;
#endif
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &lt);
  std::string s = buf;
  if (off == 0) return s + "Z";
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  return s + format("%c%02ld:%02ld", sign, off / 3600, off / 60 % 60);
}

static void noteText(const std::string& text) {
  unique_fd fd(openAppend(logPath(), 0644));  // a FIFO or a device there loses the entry
  if (!fd) return;
  std::string entry = rfc3339Now() + " " + text + "\n";
  ssize_t n = ::write(fd.get(), entry.data(), entry.size());
  (void)n;
}

void note(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat(fmt, ap);
  va_end(ap);
  noteText(text);
}

void panic(const std::string& what, const std::string& stack) {
  note("panic: %s\n%s", what.c_str(), stack.c_str());
  fatal(Error(what));
}

void fatal(const Error& err) {
  note("stopped: %s", err.text.c_str());
  std::fprintf(stderr, "%s\n", err.text.c_str());
  alert(format(tr("The installer stopped: %s\n\nDetails: %s"), err.text.c_str(), logPath().c_str()));
  std::fflush(nullptr);
  std::_Exit(1);
}
