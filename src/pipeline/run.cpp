// Starting a build and the build task's body: planFor fixes the plan (the sources, the
// folders, the setup command with its placeholders filled), startBuild starts a run on it,
// and the run, aside, fetches the sources, then runs the setup and reads its output as it
// comes. The run holds the view's lock only for a field write, never across a download, a
// process start or a read.
#include <chrono>
#include <mutex>
#include <thread>

#include "base/fs.h"
#include "base/lang.h"
#include "base/os.h"
#include "base/text.h"
#include "diag/log.h"
#include "locate/game.h"
#include "locate/pathrules.h"
#include "pipeline/build.h"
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

// Why a setup that cmd.exe runs was not started: the first of its arguments, else its folder
// (which its own path is in), that cmd cannot be given.
sentence cmdRefusal(const std::string& dir, const std::vector<std::string>& argv) {
  std::string bad = dir;
  for (const std::string& a : argv)
    if (term::cmdCannotPass(a)) {
      bad = a;
      break;
    }
  return say(
      "The setup runs through cmd.exe, which cannot safely be given a percent sign or a quotation mark, and "
      "\"%s\" holds one. Rename the folder or change the choice, then build again.",
      bad.c_str());
}
}  // namespace

std::mutex& sourcesLock() {
  static std::mutex mu;
  return mu;
}

plan planFor(const manifest& m, const state& st, const std::string& rev) {
  plan work;
  work.srcs = {{m.repo, rev, m.name()}};
  work.srcs.insert(work.srcs.end(), m.sources.begin(), m.sources.end());
  work.root = st.root;
  work.dir = joinPath(st.root, m.name());
  work.rev = rev;
  work.argv = perOS(m.setup);
  work.needs = perOS(m.needs);
  work.needsHint = perOS(m.needsHint);
  work.keepBytes = m.needsMb * 1024 * 1024;  // at most 2^60: the manifest caps it
  work.saves = perOS(m.saves);
  if (!st.built.empty() && st.built != rev) work.savesRev = st.built;
  work.backups = backupsDir(st.root, m.name());
  work.play = m.play;
  std::string choices = join(m.picked(st.picked), ",");
  for (auto& a : work.argv) a = fillPlaceholders(a, {{"{game}", st.game}, {"{choices}", choices}});
  return work;
}

buildRun::buildRun(App& a, uint64_t number, std::shared_ptr<std::atomic<bool>> stop, plan&& work, ownedLog&& log,
                   std::string&& logPath, clock_time began)
    : app(a),
      to(a.aside.here()),
      number(number),
      stop(std::move(stop)),
      began(began),
      work(std::move(work)),
      logPath(std::move(logPath)),
      log_(std::move(log)) {}

buildRun::~buildRun() = default;

bool buildRun::reachView(const std::function<void(buildView&)>& fn) const {
  return to.reach([&] { app.view.with(fn); });
}

std::shared_ptr<buildRun> beginRun(App& a, plan work, ownedLog log, std::string logPath, clock_time now) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  logFile f = log.get();
  std::shared_ptr<buildRun> run;
  a.view.with([&](buildView& v) {
    buildView fresh;
    fresh.number = v.number + 1;
    fresh.stop = stop;
    fresh.stepText = gettingSource();
    fresh.start = fresh.lastOut = now;
    run = std::make_shared<buildRun>(a, fresh.number, stop, std::move(work), std::move(log), std::move(logPath), now);
    fresh.runLog = f;  // the previous build's log is its run's to close
    fresh.runBound = run->logged;
    v = std::move(fresh);
  });
  return run;
}

void startBuild(App& a) {
  if (!isGame(a.m, a.st.game) || !folderRefusal(a.m.paths, a.repoDir()).empty()) return;
  std::string logs = joinPath(a.st.root, "logs");
  (void)makeDirs(logs, 0755);
  // Another window building this project into the same folder would pull the same archive
  // and unpack over the same files: this one builds nothing.
  auto held = lockProject(projectLockPath(a.st.root, a.m.name()));
  if (!held) {
    note("build of %s not started: it is being built in another window", a.m.repo.c_str());
    a.msg = tr("This project is being built in another window.");
    return;
  }
  clock_time now = std::chrono::system_clock::now();
  a.sweepFrom = a.frame;
  a.outputScroll = 0;
  a.scr = screenWork;
  a.msg.clear();
  a.details = false;
  a.save();  // after the notice is cleared, so a failure to save shows
  ownedLog log = openBuildLog(logs, a.m.name(), now, a.logPath);
  if (log) {
    std::string head = buildLogHeader(a.m.repo, a.commit, a.st.game, a.repoDir());
    std::fwrite(head.data(), 1, head.size(), log.get());
    std::fflush(log.get());
  }
  std::shared_ptr<buildRun> run = beginRun(a, planFor(a.m, a.st, a.commit), std::move(log), a.logPath, now);
  run->lock = std::move(held);
  // No answer of its own: the run hands its end to the frame thread itself (finish).
  auto work = [run] {
    run->finish(run->run());
    run->lock.reset();  // another window may build this project now
  };
  runAside(a.aside, std::move(work), nullptr, [run](const Error& e) {
    // Under a thread limit: the build ends here, as a task that failed at once would.
    run->out(e.text + "\n");
    run->setReason(say("Could not start the build: %s", e.text.c_str()));
    run->finish(kNotRun);
    run->lock.reset();
  });
}

void buildRun::setStepText(std::string t) {
  reachView([&](buildView& v) {
    if (v.number == number) v.stepText = std::move(t);
  });
}

int64_t buildRun::run() {
  if (int64_t code = fetchSources(); code != 0) return code;
  return runSetup();
}

int64_t buildRun::fetchSources() {
  auto halted = [stop = stop] { return stop->load(); };

  // Before anything is asked of the network: a tool missing now stops the setup later.
  if (auto missing = missingTools(work.needs, work.needsHint)) {
    out(missing->english + "\n");
    setReason(*missing);
    return kNotRun;
  }
  // Read once per build: a player who turns long paths on builds again.
  bool windowsPaths = windows && !longPathsOn();

  // Waited for with an eye on Cancel, so a task that never lets go cannot hold this one
  // (polled: ThreadSanitizer does not follow a timed mutex's timed lock).
  std::unique_lock downloads(sourcesLock(), std::try_to_lock);
  while (!downloads.owns_lock()) {
    if (halted()) return kNotRun;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    downloads.try_lock();
  }
  // Before anything can touch them (the downloads replace the project's files), and with
  // the sources' lock held, so no task that is still leaving writes there meanwhile.
  if (!work.savesRev.empty() && !work.saves.empty()) {
    setStepText(tr("Keeping a copy of your saves"));
    sentence failed;
    size_t kept = 0;
    std::string where;
    if (!keepCopy(work.saves, work.dir, work.backups, work.savesRev, failed, kept, where)) {
      out(failed.english + "\n");
      setReason(failed);
      return kNotRun;
    }
    if (kept) out(format("Kept a copy of %zu save files in %s\n", kept, where.c_str()));
    setStepText(gettingSource());
  }
  for (const source& s : work.srcs) {
    if (halted()) return kNotRun;
    out(format("Downloading %s (%s)\n", s.repo.c_str(), s.ref.c_str()));
    fetchOptions fo;
    fo.cancelled = halted;
    fo.root = work.root;
    fo.fixedRef = s.ref == work.rev;  // the project at its revision; other refs may move
    int tries = 1 + int(fo.waitsMs.size());
    fo.retrying = [&](const Error& e, int t, long waitMs) {
      out(format("%s (try %d of %d; trying again in %g s)\n", e.text.c_str(), t, tries, double(waitMs) / 1000));
    };
    fo.progress = [&](int64_t got, int64_t total) { setStepText(downloadText(s.repo, got, total)); };
    fo.keep = work.keepBytes;
    fo.windowsPaths = windowsPaths;
    sentence refused;  // no room, paths too long, a folder or an archive at fault: the player's sentence
    fo.noRoom = [&](const sentence& why) { refused = why; };
    fo.tooLong = fo.local = fo.noRoom;
    auto r = fetch(s.repo, s.ref, joinPath(work.root, s.dir), fo);
    setStepText(gettingSource());
    if (!r) {
      // Stopped by the user: the cancel explains the end, not the download.
      if (halted()) return kNotRun;
      out(r.error().text + "\n");
      if (!refused.shown.empty())
        setReason(refused);
      else
        setReason(say("Could not download %s. Check the internet connection and try again.", s.repo.c_str()));
      return kNotRun;
    }
    if (r->kept)
      out(format("%s is still at %s: nothing downloaded\n", s.repo.c_str(), s.ref.c_str()));
    else if (!r->sha256.empty())
      out(format("sha256 %s %s@%s, %lld bytes from %s\n", r->sha256.c_str(), s.repo.c_str(), s.ref.c_str(),
                 static_cast<long long>(r->size), r->url.c_str()));
    if (!r->sha256.empty()) archives.push_back({s.repo, s.ref, r->sha256, r->url, r->size});
  }
  return 0;
}

int64_t buildRun::runSetup() {
  const std::vector<std::string>& argv = work.argv;
  if (argv.empty()) {
    setReason(say("This installer has no setup command for %s.", osName().c_str()));
    return kNotRun;
  }
  out("\n> " + join(argv, " ") + "\n");
  if (stop->load()) return kNotRun;

  auto started = term::Start(work.dir, argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()));
  if (!started) {
    out(started.error().text + "\n");
    if (started.error().code == std::errc::invalid_argument)
      setReason(cmdRefusal(work.dir, argv));
    else
      setReason(say("Could not start the setup: %s", started.error().text.c_str()));
    return kNotRun;
  }
  setup_ = std::move(*started);
  term::Proc& p = *setup_;
  // cancel sets the flag and reads pid under the view's lock, so either it sees this pid or
  // this sees its flag: a setup started during a cancel never runs unseen.
  // A run whose App is gone kills it too.
  bool orphan = true;
  reachView([&](buildView& v) {
    orphan = v.number != number || stop->load();
    if (!orphan) v.pid = p.Pid;
  });
  if (orphan) term::Kill(p.Pid);

  term::Screen screen(term::kRows, term::kCols, maxLineBytes);
  char buf[4096];
  for (;;) {
    size_t n = p.Read(buf, sizeof buf);
    if (n == 0) break;
    show(screen, std::string_view(buf, n));
  }
  showEnd(screen);
  int64_t code = p.Wait();
  setup_.reset();
  return code;
}
