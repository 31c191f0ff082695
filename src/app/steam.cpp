// App's "Add to Steam": the plan taken on the frame thread, the files written aside (several
// accounts, images of megabytes), the sentence handed back as the work's result.
#include "app/app.h"
#include "app/commands.h"
#include "base/lang.h"
#include "base/text.h"
#include "diag/log.h"

void App::addSteam() {
  if (steamBusy) return;
  steamPlan plan = steamPlanOf(m, repoDir(), launchers, games.has_value(), steamHomes);
  auto work = [plan = std::move(plan)] {
    steamOutcome o = addToSteam(plan);
    for (const sentence& p : o.problems) note("steam: %s", p.english.c_str());
    sentence s = steamSentence(o, false);
    if (o.problems.empty()) note("steam: %s", s.english.c_str());
    return s;
  };
  steamBusy = true;
  auto done = [this](const sentence& s) {
    steamBusy = false;
    msg = s.shown;
  };
  runAside(aside, std::move(work), std::move(done), [this](const Error& e) {
    steamBusy = false;
    msg = format(tr("Could not add it to Steam: %s"), e.text.c_str());
  });
}
