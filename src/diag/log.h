// The running log launcher.log, and the way out on a fatal error. note() never fails
// visibly; fatal() never returns.
#pragma once
#include <string>
#include <vector>

#include "base/error.h"
#include "base/text.h"

// The log's full path; creates its folder (0755) on every call, ignoring failure.
std::string logPath();
// Appends one timestamped entry (printf-style) in one write.
void note(const char* fmt, ...) CORVANE_PRINTF(1, 2);
// The local time as RFC 3339 to the second ("2026-12-31T05:30:11+01:00", "Z" at offset 0).
std::string rfc3339Now();
// Logs, writes to standard error, shows the message box with the log's path, exits 1.
[[noreturn]] void fatal(const Error& err);
// Shows text in a modal error box (standard error when there is no display).
void alert(const std::string& text);
// Logs "panic: <what>" with the stack listing, then fatal with `what`.
[[noreturn]] void panic(const std::string& what, const std::string& stack);
// Installs the start-up thread's guard: an exception that escapes, or a crash, is logged
// with a stack listing and reaches fatal. `lang` is the language the report speaks.
void installGuard(const std::string& lang = "");
// The report of a crash comes from this program started again by the guard, with the
// reporter's flag, the language and what it needs. isCrashReport tells such a command line
// (args without the program; args[1] is the language); reportCrash never returns.
bool isCrashReport(const std::vector<std::string>& args);
[[noreturn]] void reportCrash(const std::vector<std::string>& args);
