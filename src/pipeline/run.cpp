// Starting a build and the build task's body: build() fixes the plan (the sources, the
// folders, the setup command with its placeholders filled), the task downloads and runs it and
// reads the setup's output as it comes. The task holds mu only for a field write, never across
// a download, a process start or a read.
#include <chrono>
#include <mutex>
#include <thread>

#include "base/fs.h"
#include "base/lang.h"
#include "base/os.h"
#include "base/text.h"
#include "base/thread.h"
#include "diag/log.h"
#include "locate/game.h"
#include "locate/pathrules.h"
#include "pipeline/fetch.h"
#include "pipeline/longpath.h"
#include "pipeline/output.h"
#include "pipeline/room.h"
#include "pipeline/saves.h"
#include "pipeline/task.h"
#include "pipeline/tools.h"
#include "term/term.h"

namespace {

std::string gettingSource() { return tr("Getting the corvane's source"); }

std::shared_ptr<std::atomic<bool>> stopFlag(App& a) {
  if (thisTask.stop) return thisTask.stop;
  std::lock_guard lock(a.mu);
  return a.stop;
}
// The work screen's step text during the downloads, for this build only.
void setStepText(App& a, std::string t) {
  std::lock_guard lock(a.mu);
  if (currentLocked(a)) a.stepText = std::move(t);
}

// Why a setup that cmd.exe runs was not started: the first of its arguments, else its folder
// (which its own path is in), that cmd cannot be given.
sentence cmdRefusal(const std::string& dir, const std::vector<std::string>& argv) {
  std::string bad = dir;
  for (const std::string& a : argv)
    if (term::cmdCannotPass(a)) {
      bad = a;
      break;
    }
  return say("The setup runs through cmd.exe, which cannot safely be given a percent sign or a quotation mark, and "
             "\"%s\" holds one. Rename the folder or change the choice, then build again.",
             bad.c_str());
}
}  // namespace

std::mutex& sourcesLock() {
  static std::mutex mu;
  return mu;
}

void App::build() {
  if (!isGame(m, st.game) || !folderRefusal(m.paths, repoDir()).empty()) return;
  std::string logs = joinPath(st.root, "logs");
  (void)makeDirs(logs, 0755);
  // Another window building this project into the same folder would pull the same archive
  // and unpack over the same files: this one builds nothing.
  auto held = lockProject(projectLockPath(st.root, m.name()));
  if (!held) {
    note("build of %s not started: it is being built in another window", m.repo.c_str());
    std::lock_guard lock(mu);
    msg = tr("This project is being built in another window.");
    return;
  }
  clock_time now = std::chrono::system_clock::now();
  buildTask task;
  sweepFrom = frame;
  outputScroll = 0;
  {
    std::lock_guard lock(mu);
    scr = screenWork;
    msg.clear();
    details = false;
    lines = {""};
    tints.clear();
    liveFrom = std::string::npos;
    step = steps = 0;
    stepText = gettingSource();
    reason.clear();
    reasonLog.clear();
    errorText.clear();
    errorAt = 0;
    start = lastOut = now;
    runLog = nullptr;  // the previous build's log is its task's to close
    runScreen = nullptr;
    runBound = nullptr;
    task.began = now;
    task.gen = ++gen;
    stop = std::make_shared<std::atomic<bool>>(false);
    task.stop = stop;
  }
  save();  // after the notice is cleared, so a failure to save shows
  task.lock = std::move(held);
  plan& work = task.work;
  work.srcs = {{m.repo, commit, m.name()}};
  work.srcs.insert(work.srcs.end(), m.sources.begin(), m.sources.end());
  work.root = st.root;
  work.dir = repoDir();
  work.rev = commit;
  work.argv = perOS(m.setup);
  work.needs = perOS(m.needs);
  work.needsHint = perOS(m.needsHint);
  work.keepBytes = m.needsMb * 1024 * 1024;  // at most 2^60: the manifest caps it
  work.saves = perOS(m.saves);
  if (!st.built.empty() && st.built != commit) work.savesRev = st.built;
  work.backups = backupsDir(st.root, m.name());
  std::string choices = join(m.picked(st.picked), ",");
  for (auto& a : work.argv) a = replaceAll(replaceAll(a, "{game}", st.game), "{choices}", choices);
  logFile logf = openBuildLog(logs, m.name(), now, logPath);
  task.log = logPath;
  if (logf) {
    std::string head = buildLogHeader(m.repo, commit, st.game, repoDir());
    std::fwrite(head.data(), 1, head.size(), logf);
    std::fflush(logf);
  }
  {
    std::lock_guard lock(mu);
    if (gen == task.gen) runLog = logf, runBound = task.logged;
  }
  auto started = startDetached([this, task = std::move(task), logf]() mutable {
    thisTask = std::move(task);
    int64_t code = runBuild(thisTask.work, logf);
    finish(code, logf);
    thisTask.lock.reset();  // another window may build this project now
  });
  if (!started) {
    // Under a thread limit: the build ends here, as a task that failed at once would.
    out(started.error().text + "\n", logf);
    setReason(say("Could not start the build: %s", started.error().text.c_str()));
    finish(-1, logf);
  }
}

int64_t App::runBuild(const plan& work, logFile logf) {
  auto stop = stopFlag(*this);
  auto halted = [stop] { return stop->load(); };

  // Before anything is asked of the network: a tool missing now stops the setup later.
  if (auto missing = missingTools(work.needs, work.needsHint)) {
    out(missing->english + "\n", logf);
    setReason(*missing);
    return -1;
  }
  // Read once per build: a player who turns long paths on builds again.
  bool windowsPaths = windows && !longPathsOn();

  {
    // Waited for with an eye on Cancel, so a task that never lets go cannot hold this one
    // (polled: ThreadSanitizer does not follow a timed mutex's timed lock).
    std::unique_lock downloads(sourcesLock(), std::try_to_lock);
    while (!downloads.owns_lock()) {
      if (halted()) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      downloads.try_lock();
    }
    // Before anything can touch them (the downloads replace the project's files), and with
    // the sources' lock held, so no task that is still leaving writes there meanwhile.
    if (!work.savesRev.empty() && !work.saves.empty()) {
      setStepText(*this, tr("Keeping a copy of your saves"));
      sentence failed;
      size_t kept = 0;
      std::string where;
      if (!keepCopy(work.saves, work.dir, work.backups, work.savesRev, failed, kept, where)) {
        out(failed.english + "\n", logf);
        setReason(failed);
        return -1;
      }
      if (kept) out(format("Kept a copy of %zu save files in %s\n", kept, where.c_str()), logf);
      setStepText(*this, gettingSource());
    }
    for (const source& s : work.srcs) {
      if (halted()) return -1;
      out(format("Downloading %s (%s)\n", s.repo.c_str(), s.ref.c_str()), logf);
      fetchOptions fo;
      fo.cancelled = halted;
      fo.root = work.root;
      fo.fixedRef = s.ref == work.rev;  // the project at its revision; other refs may move
      int tries = 1 + int(fo.waitsMs.size());
      fo.retrying = [&](const Error& e, int t, long waitMs) {
        out(format("%s (try %d of %d; trying again in %g s)\n", e.text.c_str(), t, tries, double(waitMs) / 1000), logf);
      };
      fo.progress = [&](int64_t got, int64_t total) { setStepText(*this, downloadText(s.repo, got, total)); };
      fo.keep = work.keepBytes;
      fo.windowsPaths = windowsPaths;
      sentence refused;  // no room, paths too long, a folder or an archive at fault: the player's sentence
      fo.noRoom = [&](const sentence& why) { refused = why; };
      fo.tooLong = fo.local = fo.noRoom;
      auto r = fetch(s.repo, s.ref, joinPath(work.root, s.dir), fo);
      setStepText(*this, gettingSource());
      if (!r) {
        // Stopped by the user: the cancel explains the end, not the download.
        if (halted()) return -1;
        out(r.error().text + "\n", logf);
        if (!refused.shown.empty()) setReason(refused);
        else setReason(say("Could not download %s. Check the internet connection and try again.", s.repo.c_str()));
        return -1;
      }
      if (r->kept) out(format("%s is still at %s: nothing downloaded\n", s.repo.c_str(), s.ref.c_str()), logf);
      else if (!r->sha256.empty())
        out(format("sha256 %s %s@%s, %lld bytes from %s\n", r->sha256.c_str(), s.repo.c_str(), s.ref.c_str(),
                   static_cast<long long>(r->size), r->url.c_str()),
            logf);
      if (!r->sha256.empty()) {
        thisTask.archives.push_back({s.repo, s.ref, r->sha256, r->url, r->size});
      }
    }
  }

  const std::vector<std::string>& argv = work.argv;
  if (argv.empty()) {
    setReason(say("This installer has no setup command for %s.", osName().c_str()));
    return -1;
  }
  out("\n> " + join(argv, " ") + "\n", logf);
  if (halted()) return -1;

  auto started = term::Start(work.dir, argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()));
  if (!started) {
    out(started.error().text + "\n", logf);
    if (started.error().code == std::errc::invalid_argument) setReason(cmdRefusal(work.dir, argv));
    else setReason(say("Could not start the setup: %s", started.error().text.c_str()));
    return -1;
  }
  term::Proc& p = **started;
  // cancel sets the flag and reads pid under mu, so either it sees this pid or this sees
  // its flag: a setup started during a cancel never runs unseen.
  bool orphan = false;
  {
    std::lock_guard lock(mu);
    if (!currentLocked(*this) || halted()) orphan = true;
    else pid = p.Pid;
  }
  if (orphan) term::Kill(p.Pid);

  term::Screen screen(term::kRows, term::kCols, maxLineBytes);
  char buf[4096];
  for (;;) {
    size_t n = p.Read(buf, sizeof buf);
    if (n == 0) break;
    show(screen, std::string_view(buf, n), logf);
  }
  showEnd(screen, logf);
  return p.Wait();
}
