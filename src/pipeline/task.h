// What a build works on and the build itself. planFor fixes the plan from the project, the
// player's state and the revision; startBuild (pipeline/build.h) starts a buildRun on it,
// which owns the plan, the log, the setup's process and the build's number, so nothing the
// player does meanwhile (a folder chosen, another project picked) reaches it, and a run a
// newer build replaced touches nothing of that build, whichever thread calls it. It reaches
// the App only through its group of work aside, so a run that outlives the App touches
// nothing of it. Internal to src/pipeline.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "pipeline/exit.h"
#include "pipeline/lock.h"
#include "pipeline/output.h"

namespace term {
class Proc;
}

struct plan {
  std::vector<source> srcs;        // the project's own source first, at the revision
  std::string root;                // the build root: each source unpacks into its folder under it
  std::string dir;                 // the project's folder, where the setup runs
  std::vector<std::string> argv;   // the setup command, {game} and {choices} filled; empty: none here
  std::string rev;                 // the revision, saved as built when the build succeeds
  std::vector<std::string> needs;  // commands the setup calls, looked up before any download
  std::string needsHint;           // how to install them, said after their names
  int64_t keepBytes = 0;           // room the build takes beyond its sources
  std::vector<std::string> saves;  // the save patterns, copied first when savesRev is set
  std::string savesRev;            // the revision last built, when this build is at another
  std::string backups;             // where the project's copies of its saves go
  std::string play;                // the pattern of the launchers the setup leaves
};

// The plan of a build of `m` at revision `rev` for the player's state `st`: this system's
// setup command with {game} and {choices} filled, the project's sources after its own.
plan planFor(const manifest& m, const state& st, const std::string& rev);

// One build, from its first download to its end. Every method takes the view's lock for a
// field write only (never across a download, a process start or a read), through the App's
// group of work aside, and writes nothing once the view's number is no longer `number` or
// the group is closed.
class buildRun {
 public:
  buildRun(App& a, uint64_t number, std::shared_ptr<std::atomic<bool>> stop, plan&& work, ownedLog&& log,
           std::string&& logPath, clock_time began);
  ~buildRun();
  buildRun(const buildRun&) = delete;
  buildRun& operator=(const buildRun&) = delete;

  // The whole build: the sources, then the setup; its exit code, -1 when it stopped before.
  int64_t run();
  // The tools the setup needs, a copy of the saves, then each source: 0, or -1 when the
  // build stops here (the reason set, unless the player stopped it).
  int64_t fetchSources();
  // The setup, its output read to its end: its exit code, -1 when it did not start.
  int64_t runSetup();

  // Every text of the build passes through out(): into the log and the view's lines.
  void out(std::string_view s);
  // Each read of the setup's output goes to its screen: what scrolled off goes to the log and
  // `lines`, its rows replace the screen's part of `lines`, drawn step lines set the step.
  void show(term::Screen& screen, std::string_view bytes);
  // At the setup's end: the rows still on its screen go to the log.
  void showEnd(term::Screen& screen);
  void setReason(sentence s);
  void setReason(const std::string& s) { setReason(sentence{s, s}); }
  // The end: the reason and the first error into the view, the screen change handed to the
  // frame loop, the log's last line, and the log closed.
  void finish(int64_t code);

  logFile log() const { return log_.get(); }

  App& app;               // reached only through `to`
  const asides::link to;  // the App's group of work aside: its road to the App
  const uint64_t number;
  const std::shared_ptr<std::atomic<bool>> stop;
  clock_time began;
  const plan work;
  const std::string logPath;
  std::shared_ptr<logBound> logged = std::make_shared<logBound>();  // what its log has taken
  std::shared_ptr<projectLock> lock;                                // the project's, held until the run's end
  std::vector<sourceRecord> archives;  // what each downloaded source came from, for the state

 private:
  void setStepText(std::string t);
  // fn on the App's view under its lock while the group is open; false, fn not run, once it
  // is closed.
  bool reachView(const std::function<void(buildView&)>& fn) const;
  ownedLog log_;
  std::mutex screenMu_;                // held while the setup's screen is fed or read (view.runScreenMu)
  std::unique_ptr<term::Proc> setup_;  // the running setup, once started
};

// Starts the next build of `a` (its number one past the view's) on `work`, begun `now`: the
// view replaced whole by a fresh one, which lends the log to the frame for the stall line and
// the window's close.
std::shared_ptr<buildRun> beginRun(App& a, plan work, ownedLog log, std::string logPath, clock_time now);

// Held by whatever writes into the source folders (a build's downloads, a removal), so a
// cancelled task still leaving is waited for rather than raced.
std::mutex& sourcesLock();
