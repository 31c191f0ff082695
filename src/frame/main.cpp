// Start-up: the command line, the first log line, the record, an early build when asked,
// the update check, the window; then the frame loop until the run ends. The run ends by
// ending the process, so no destructor runs under a background task that is still going.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "app/commands.h"
#include "app/flags.h"
#include "base/lang.h"
#include "base/portable.h"
#include "base/text.h"
#include "frame/loop.h"
#include "frame/run.h"
#include "diag/log.h"
#include "pipeline/build.h"
#include "pipeline/remove.h"
#include "pipeline/survey.h"
#include "term/aside.h"

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>

#include "base/wide.h"

// The arguments as UTF-8 whatever the code page: the C runtime's argv is in the ANSI one.
static std::vector<std::string> windowsArgs() {
  std::vector<std::string> out;
  int n = 0;
  if (LPWSTR* w = CommandLineToArgvW(GetCommandLineW(), &n)) {
    for (int i = 1; i < n; i++) out.push_back(narrow(w[i]));
    LocalFree(w);
  }
  return out;
}

// A GUI program has no console; started from one, the usage and flag errors go to it. A
// standard error that was redirected (to a file, a pipe) is kept.
static void toParentConsole() {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
  bool noErr = err == nullptr || err == INVALID_HANDLE_VALUE, noOut = out == nullptr || out == INVALID_HANDLE_VALUE;
  if ((noErr || noOut) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    if (noErr) std::freopen("CONOUT$", "w", stderr);
    if (noOut) std::freopen("CONOUT$", "w", stdout);
    std::fputs("\n", noErr ? stderr : stdout);  // the prompt was printed before us on the same line
  }
}
#endif

int main(int argc, char** argv) {
#if !defined(_WIN32) && !defined(__APPLE__)
  // Xlib converts window titles by the C library's character type, and ours are UTF-8 (an
  // em dash): under "C" SDL leaves _NET_WM_NAME unset and title bars show mojibake. Set
  // before any thread starts, since setlocale may not race with readers of the locale.
  std::setlocale(LC_CTYPE, "C.UTF-8");
#endif
#if !defined(_WIN32)
  // Ignored by whoever started us, SIGCHLD would reap every child unasked, and no wait could
  // tell how a setup or a helper program ended.
  std::signal(SIGCHLD, SIG_DFL);
#endif
#if defined(_WIN32)
  auto args = windowsArgs();
#else
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
  if (isCrashReport(args)) {
    useLanguage(args[1]);
    reportCrash(args);
  }
  auto parsed = parseFlags(args, linkAll == "true");
  std::string lang = useLanguage(parsed.f.lang);
  // Parsed again for the usage text in the language just chosen (the choice needed -lang).
  if (parsed.exit >= 0) parsed = parseFlags(args, linkAll == "true");
  if (parsed.exit >= 0) {
#if defined(_WIN32)
    toParentConsole();
#endif
    std::fputs(parsed.message.c_str(), stderr);
    return parsed.exit;
  }
  // Steam follows the process it started: -play runs the game in this one's place, before
  // the guard would start anything beside it.
  if (parsed.f.play || parsed.f.steam) {
#if defined(_WIN32)
    toParentConsole();
#endif
    return parsed.f.play ? playCommand(parsed.f, parsed.f.all) : steamCommand(parsed.f, parsed.f.all);
  }
  installGuard(lang);
  note("start %s %s (%s)", argc > 0 ? argv[0] : "", std::string(version).c_str(), std::string(linkCommit).c_str());
  auto made = newApp(parsed.f.all);
  if (!made) fatal(made.error());
  App& a = **made;
  if (parsed.f.remove) {
#if defined(_WIN32)
    toParentConsole();
#endif
    // The all-games edition knows a project's manifest only from its release, over the network.
    if (a.games) {
      std::fputs("-remove needs the edition of one game\n", stderr);
      return 2;
    }
    steamPlan steam = steamPlanOf(a.m, a.repoDir(), {}, false, steamAccounts(steamRoots()));
    int status = removeCommand(a.m, a.st, a.stPath, steam, stdout, stderr);
    std::fflush(nullptr);
    std::_Exit(status);
  }
  a.shots = parsed.f.shots;
  // A portable copy on a read-only medium keeps nothing: better said now than at the first save.
  if (const std::string& dir = portableDir(); !dir.empty() && !folderWritable(dir)) {
    note("portable folder %s is read-only", dir.c_str());
    a.msg = format(tr("%s is read-only: this portable copy can keep no settings, logs or builds there."), dir.c_str());
  }
  if (parsed.f.build) startBuild(a);
  a.startUpdateCheck();
  if (a.shots.empty()) a.steamHomes = steamAccounts(steamRoots());
  a.setTitle(a.games ? windowTitle(titleOf::catalog, {}) : windowTitle(titleOf::edition, a.m.title));
  frameLoop loop(a);
  if (a.shots.empty()) loop.surveyEachTick = [&a] { survey(a); };  // the screenshot mode shows no folder of its own
  if (auto r = runWindow(loop); !r) fatal(r.error());
  // The window is gone; a setup still running when it closed ends before the program does.
  term::WaitKills();
  endLogAtClose(a);
  std::fflush(nullptr);
  std::_Exit(0);
}
