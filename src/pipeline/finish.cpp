// The end of every build and the Cancel button. finish writes the view in one step under its
// lock and hands the screen change to the frame loop; Cancel hands the kill to a task of its
// own after letting go of the lock, since the run needs it to end and the frames go on.
#include <cwctype>
#if defined(_WIN32)
#include <windows.h>
#else
#include <locale.h>
#endif

#include "base/lang.h"
#include "base/os.h"
#include "base/text.h"
#include "pipeline/build.h"
#include "pipeline/errors.h"
#include "pipeline/task.h"
#include "diag/log.h"
#include "launch/launchers.h"
#include "term/aside.h"
#include "term/term.h"

namespace {
constexpr std::string_view marker = "Setup stopped:";

int64_t secondsSince(clock_time t) {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - t).count();
}

std::string upperFirst(const std::string& s) {
  if (s.empty()) return s;
  size_t i = 0;
  char32_t c = nextRune(s, i);
  char32_t u = upperRune(c);
  if (u == c) return s;
  std::string out;
  appendUtf8(out, u);
  return out + s.substr(i);
}

sentence noLauncher(const std::string& play, const std::string& dir) {
  const char* kinds = windows ? ".cmd, .bat, .lnk" : ".sh, .command";
  return say("The setup ended, but no launcher matching \"%s\" (%s) was found in %s.", play.c_str(), kinds,
             dir.c_str());
}
}  // namespace

// The reason of a build's end: the one already set, else the text after the marker in the
// newest line holding it, else the exit code's sentence; first letter capital.
// The setup's own reason is its words, the same on screen and in the log; ours is shown in
// the player's language and logged in English. Either way the first letter is a capital.
sentence endReason(sentence reason, const std::vector<std::string>& lines, int64_t code) {
  if (reason.shown.empty())
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (size_t at = it->find(marker); at != std::string::npos) {
        reason.shown = reason.english = trim(std::string_view(*it).substr(at + marker.size()));
        break;
      }
  if (reason.shown.empty() && code == term::kNoStatus)
    reason = say("The setup ended, but its exit code could not be read.");
  if (reason.shown.empty() && code != 0)
    reason = say("The setup ended with exit code %lld.", static_cast<long long>(code));
  return {upperFirst(reason.shown), upperFirst(reason.english)};
}

void buildRun::finish(int64_t code) {
  // Read before taking the lock: the log may be long.
  firstError err;
  if (code != 0 && log_) {
    std::fflush(log_.get());
    err = findFirstError(logPath);
  }
  // Looked for here, on the run's thread, in the folder this build worked on (a folder chosen
  // meanwhile is the next build's): a setup that ended well and left none says so.
  std::vector<std::string> found;
  if (!stop->load()) found = launchersIn(work.dir, work.play);
  std::string why;
  bool current = false;  // stays so when the App is gone
  reachView([&](buildView& v) {
    if (log_ && v.runLog == log_.get()) v.runLog = nullptr, v.runBound = nullptr;  // the frame writes to it no more
    if (v.number != number) return;
    v.pid = 0;
    // Cancel raises the flag under this lock as it leaves the work screen: the screen is the
    // player's again.
    if (stop->load()) code = kCancelled;
    bool none = code == 0 && found.empty();
    // A reason written without its English (not through setReason) is its own English.
    std::string english = v.reasonLog.empty() ? v.reason : std::move(v.reasonLog);
    v.reasonLog.clear();
    sentence end = endReason({std::move(v.reason), std::move(english)}, v.lines, code);
    if (none && end.shown.empty()) end = noLauncher(work.play, work.dir);
    v.errorText = std::move(err.text);
    v.errorAt = err.line;
    v.reason = std::move(end.shown);
    why = std::move(end.english);
    current = true;
  });
  if (!current) {
    // Replaced by a newer build (or its App gone): its lines and reason are not ours.
    code = kCancelled;
    why = endReason({}, {}, code).english;
  }
  // The log's last line first, so the screen the end leads to offers the log whole; then the
  // end action and the note together under mu, so whoever waits under mu for one finds both,
  // and once the running log has the note this run touches nothing more of the record.
  bool ended = log_ && logged->end(log_.get());  // else the window's close has ended it
  if (ended) {
    std::string last = format("\n== exit code %lld after %s\n", static_cast<long long>(code),
                              durationText(secondsSince(began)).c_str());
    std::fwrite(last.data(), 1, last.size(), log_.get());
    std::fflush(log_.get());
  }
  auto endNote = [&] {
    if (!log_)
      note("setup exit %lld: %s", static_cast<long long>(code), why.c_str());
    else if (ended)
      note("setup exit %lld: %s (its output: %s)", static_cast<long long>(code), why.c_str(), logPath.c_str());
  };
  // Posted as the group posts, under mu with the note: dropped once the App is gone.
  bool posted = current && to.reach([&] {
    App& a = app;
    std::lock_guard lock(a.mu);
    a.later.push_back([&a, code, g = number, found = std::move(found), rev = work.rev, archives = archives] {
      if (a.buildNumber() != g) return;  // a newer build owns the screen now
      a.surveysAsked++;                  // the folder's size, and a copy of the saves the build may have made
      // After a cancel the screen is the player's again, and so are its launchers.
      if (code == kCancelled)
        a.findLaunchers();
      else
        a.launchers = found;
      if (code == 0 && !a.launchers.empty()) {
        a.st.built = rev;
        a.st.archives = archives;
        // In catalog mode the revision is the release tag the project was built at.
        a.st.history =
            withBuilt(std::move(a.st.history),
                      {rev, a.games ? rev : "", utcTimeText(std::time(nullptr), "%Y-%m-%dT%H:%M:%SZ"), archives});
        a.save();
        a.show(screenDone);
      } else if (code != kCancelled) {
        a.show(screenFail);
      }
    });
    endNote();
  });
  if (!posted) endNote();
  log_.reset();
}

void endLogAtClose(App& a) {
  a.view.with([&a](buildView& v) {
    if (!v.runLog) return;
    // As a cancel would: the setup's tree is gone, and the run will not reach its end.
    if (v.runBound && !v.runBound->end(v.runLog)) return;
    std::string last = format("\n== exit code %lld after %s\n", static_cast<long long>(kCancelled),
                              durationText(secondsSince(v.start)).c_str());
    std::fwrite(last.data(), 1, last.size(), v.runLog);
    std::fflush(v.runLog);
    note("setup exit %lld: the window was closed during the build (its output: %s)", static_cast<long long>(kCancelled),
         a.logPath.c_str());
    v.runLog = nullptr;
    v.runBound = nullptr;
  });
}

void cancelBuild(App& a) {
  a.scr = screenStart;
  a.msg = tr("Stopped. Build again to carry on: finished steps are kept.");
  a.stopBuild();  // the screen has changed already; the frames go on
}
