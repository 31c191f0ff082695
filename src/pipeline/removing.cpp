// The remove screen's work aside: the list with its sizes measured aside (a project folder of
// gigabytes takes a while to walk), and the removal, which shows its items as the work
// screen's steps and ends on the start screen as before a first build.
#include "pipeline/removing.h"

#include <mutex>

#include "app/commands.h"
#include "base/fs.h"
#include "base/lang.h"
#include "base/text.h"
#include "pipeline/remove.h"
#include "pipeline/task.h"

void askRemove(App& a) {
  a.going.reset();
  a.alsoSaves = false;
  a.msg.clear();
  a.show(screenRemove);
  uint64_t g = a.buildNumber();
  auto measure = [m = a.m, st = a.st, path = a.stPath, accounts = a.steamHomes] {
    std::vector<App::goingRow> rows;
    for (removal& r : removalList(m, st, path, accounts)) rows.push_back({r.what, r.path, r.bytes, r.save, r.steam});
    return rows;
  };
  auto listed = [&a, g](std::vector<App::goingRow> rows) {
    if (a.buildNumber() == g && a.scr == screenRemove) a.going = std::move(rows);
  };
  runAside(a.aside, std::move(measure), std::move(listed), [&a](const Error& e) {
    a.msg = format(tr("Could not measure what the removal takes: %s"), e.text.c_str());
  });
}

void removeBuild(App& a) {
  if (!a.going) return;
  std::vector<removal> list;
  for (const App::goingRow& r : *a.going)
    if (!r.save || a.alsoSaves) list.push_back({r.what, r.path, r.bytes, r.save, r.steam});
  steamPlan steam = steamPlanOf(a.m, a.repoDir(), {}, a.games.has_value(), a.steamHomes);
  bool keep = !a.alsoSaves;
  a.removing = true;
  a.scr = screenWork;
  a.msg.clear();
  a.details = false;
  uint64_t g = a.view.with([&](buildView& v) {
    v.lines = {""};
    v.step = 0;
    v.steps = int64_t(list.size()) + 1;
    v.stepText = tr("Keeping a copy of your saves");
    v.reason.clear();
    v.start = v.lastOut = std::chrono::system_clock::now();
    return ++v.number;  // a cancelled build still ending shows nothing over this
  });
  a.sweepFrom = a.frame;
  struct ended {
    std::string said;
    bool removed;
  };
  auto work = [&view = a.view, to = a.aside.here(), g, keep, list = std::move(list), steam = std::move(steam), m = a.m,
               st = a.st] {
    std::lock_guard sources(sourcesLock());
    auto progress = [&](int64_t n, std::string text, const std::string& line) {
      to.reach([&] {
        view.with([&](buildView& v) {
          if (v.number != g) return;
          v.step = n;
          v.stepText = std::move(text);
          v.lines.back() += line;
          v.lines.push_back("");
        });
      });
    };
    sentence failed;
    std::string said;
    if (keep && !keepSavesBeforeRemove(m, st, failed)) {
      said = failed.shown;  // nothing removed
    } else {
      std::vector<std::string> left;
      for (size_t i = 0; i < list.size(); i++) {
        progress(int64_t(i) + 1, format(tr("Removing %s"), list[i].path.c_str()), "Removing " + list[i].path);
        for (auto& l : removeAll({list[i]}, steam)) left.push_back(l);
      }
      said =
          left.empty() ? std::string(tr("The build was removed.")) : format(tr("Could not remove %s"), left[0].c_str());
    }
    return ended{said, failed.shown.empty()};
  };
  auto done = [&a, g](const ended& e) {
    a.removing = false;
    a.surveysAsked++;
    if (a.buildNumber() != g) return;
    if (e.removed) {
      a.st.built.clear();
      a.st.archives.clear();
      a.launchers.clear();
    }
    a.going.reset();
    a.show(screenStart);
    a.msg = e.said;
  };
  // Nothing removed: the remove screen again, its list as it was, and why.
  runAside(a.aside, std::move(work), std::move(done), [&a](const Error& e) {
    a.removing = false;
    a.show(screenRemove);
    a.msg = format(tr("Could not start the removal: %s"), e.text.c_str());
  });
}
