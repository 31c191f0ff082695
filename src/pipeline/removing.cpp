// The remove screen's work aside: the list with its sizes measured aside (a project folder of
// gigabytes takes a while to walk), and the removal, which shows its items as the work
// screen's steps and ends on the start screen as before a first build.
#include <mutex>

#include "app/commands.h"
#include "base/fs.h"
#include "base/lang.h"
#include "base/text.h"
#include "pipeline/remove.h"
#include "pipeline/task.h"

void App::askRemove() {
  going.reset();
  alsoSaves = false;
  msg.clear();
  show(screenRemove);
  uint64_t g = buildNumber();
  auto measure = [m = m, st = st, path = stPath, accounts = steamHomes] {
    std::vector<goingRow> rows;
    for (removal& r : removalList(m, st, path, accounts)) rows.push_back({r.what, r.path, r.bytes, r.save, r.steam});
    return rows;
  };
  auto listed = [this, g](std::vector<goingRow> rows) {
    if (buildNumber() == g && scr == screenRemove) going = std::move(rows);
  };
  runAside(aside, std::move(measure), std::move(listed), [this](const Error& e) {
    msg = format(tr("Could not measure what the removal takes: %s"), e.text.c_str());
  });
}

void App::removeBuild() {
  if (!going) return;
  std::vector<removal> list;
  for (const goingRow& r : *going)
    if (!r.save || alsoSaves) list.push_back({r.what, r.path, r.bytes, r.save, r.steam});
  steamPlan steam = steamPlanOf(m, repoDir(), {}, games.has_value(), steamHomes);
  bool keep = !alsoSaves;
  removing = true;
  scr = screenWork;
  msg.clear();
  details = false;
  uint64_t g = view.with([&](buildView& v) {
    v.lines = {""};
    v.step = 0;
    v.steps = int64_t(list.size()) + 1;
    v.stepText = tr("Keeping a copy of your saves");
    v.reason.clear();
    v.start = v.lastOut = std::chrono::system_clock::now();
    return ++v.number;  // a cancelled build still ending shows nothing over this
  });
  sweepFrom = frame;
  struct ended {
    std::string said;
    bool removed;
  };
  auto work = [this, to = aside.here(), g, keep, list = std::move(list), steam = std::move(steam), m = m, st = st] {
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
  auto done = [this, g](const ended& e) {
    removing = false;
    surveysAsked++;
    if (buildNumber() != g) return;
    if (e.removed) {
      st.built.clear();
      st.archives.clear();
      launchers.clear();
    }
    going.reset();
    show(screenStart);
    msg = e.said;
  };
  // Nothing removed: the remove screen again, its list as it was, and why.
  runAside(aside, std::move(work), std::move(done), [this](const Error& e) {
    removing = false;
    show(screenRemove);
    msg = format(tr("Could not start the removal: %s"), e.text.c_str());
  });
}
