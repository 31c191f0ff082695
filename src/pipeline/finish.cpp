// The end of every build task and the Cancel button. finish holds mu from its first step to
// its last and hands the screen change to the frame loop; cancel hands the kill to a task of
// its own after letting go of mu, since the task needs mu to end and the frames go on.
#include <cwctype>
#if defined(_WIN32)
#include <windows.h>
#else
#include <locale.h>
#endif

#include "base/lang.h"
#include "base/os.h"
#include "base/text.h"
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
  return say("The setup ended, but no launcher matching \"%s\" (%s) was found in %s.", play.c_str(), kinds, dir.c_str());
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
  if (reason.shown.empty() && code == term::kNoStatus) reason = say("The setup ended, but its exit code could not be read.");
  if (reason.shown.empty() && code != 0) reason = say("The setup ended with exit code %lld.", static_cast<long long>(code));
  return {upperFirst(reason.shown), upperFirst(reason.english)};
}

void App::finish(int64_t code, logFile logf) {
  // Read before taking mu: the log may be long.
  firstError err;
  if (code != 0 && logf) {
    std::fflush(logf);
    err = findFirstError(thisTask.gen ? thisTask.log : logPath);
  }
  std::lock_guard lock(mu);
  if (logf && runLog == logf) runLog = nullptr, runBound = nullptr;  // the frame loop writes to it no more
  std::string why;
  if (currentLocked(*this)) {
    pid = 0;
    if (scr != screenWork) code = -2;
    uint64_t g = gen;
    // The folder and revision this build worked on: a folder chosen meanwhile is the next
    // build's. Called outside a task (as the tests do), the record's.
    std::string dir = thisTask.gen ? thisTask.work.dir : repoDir();
    std::string rev = thisTask.gen ? thisTask.work.rev : commit;
    // Looked for here, on the task's thread: a setup that ended well and left none says so.
    std::vector<std::string> found;
    if (code != -2) found = launchersIn(dir, m.play);
    bool none = code == 0 && found.empty();
    later.push_back([this, code, g, found = std::move(found), rev = std::move(rev), archives = thisTask.archives] {
      if (gen != g) return;  // a newer build owns the screen now
      surveysAsked++;  // the folder's size, and a copy of the saves the build may have made
      // After a cancel the screen is the player's again, and so are its launchers.
      if (code == -2) findLaunchers();
      else launchers = found;
      if (code == 0 && !launchers.empty()) {
        st.built = rev;
        st.archives = archives;
        // In catalog mode the revision is the release tag the project was built at.
        st.history = withBuilt(std::move(st.history), {rev, games ? rev : "", utcTimeText(std::time(nullptr), "%Y-%m-%dT%H:%M:%SZ"), archives});
        save();
        std::lock_guard lk(mu);
        scr = screenDone;
      } else if (code != -2) {
        std::lock_guard lk(mu);
        scr = screenFail;
      }
    });
    // A reason written without its English (not through setReason) is its own English.
    std::string english = reasonLog.empty() ? reason : std::move(reasonLog);
    reasonLog.clear();
    sentence end = endReason({std::move(reason), std::move(english)}, lines, code);
    if (none && end.shown.empty()) end = noLauncher(m.play, dir);
    errorText = std::move(err.text);
    errorAt = err.line;
    reason = std::move(end.shown);
    why = std::move(end.english);
  } else {
    // Replaced by a newer build: its lines and reason are not ours to read or write.
    code = -2;
    why = endReason({}, {}, code).english;
  }
  if (logf && logf == endedLog) return;  // the window's close has ended it; the program is ending
  if (logf) {
    // A task's own start and log: the record's may already be a newer build's.
    clock_time began = thisTask.gen ? thisTask.began : start;
    const std::string& path = thisTask.gen ? thisTask.log : logPath;
    thisTask.logged->end(logf);
    std::string last = format("\n== exit code %lld after %s\n", static_cast<long long>(code), durationText(secondsSince(began)).c_str());
    std::fwrite(last.data(), 1, last.size(), logf);
    note("setup exit %lld: %s (its output: %s)", static_cast<long long>(code), why.c_str(), path.c_str());
    std::fclose(logf);
  } else {
    note("setup exit %lld: %s", static_cast<long long>(code), why.c_str());
  }
}

void App::endLogAtClose() {
  std::lock_guard lock(mu);
  if (!runLog) return;
  // As a cancel would: the setup's tree is gone, and the task will not reach its end.
  if (runBound) runBound->end(runLog);
  std::string last = format("\n== exit code -2 after %s\n", durationText(secondsSince(start)).c_str());
  std::fwrite(last.data(), 1, last.size(), runLog);
  std::fflush(runLog);
  note("setup exit -2: the window was closed during the build (its output: %s)", logPath.c_str());
  endedLog = runLog;
  runLog = nullptr;
  runBound = nullptr;
}

void App::cancel() {
  int p = 0;
  {
    std::lock_guard lock(mu);
    p = pid;
    scr = screenStart;
    msg = tr("Stopped. Build again to carry on: finished steps are kept.");
    stop->store(true);
  }
  if (p != 0) term::KillAside(p);  // the screen has changed already; the frames go on
}
