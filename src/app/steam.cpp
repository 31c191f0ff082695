// App's "Add to Steam": the plan taken on the frame thread, the files written by a task of
// its own (several accounts, images of megabytes), the sentence handed back through defer.
#include "app/app.h"
#include "app/commands.h"
#include "base/lang.h"
#include "base/text.h"
#include "base/thread.h"
#include "diag/log.h"

void App::addSteam() {
  if (steamBusy) return;
  steamPlan plan = steamPlanOf(m, repoDir(), launchers, games.has_value(), steamHomes);
  auto work = [this, plan = std::move(plan)] {
    steamOutcome o = addToSteam(plan);
    for (const sentence& p : o.problems) note("steam: %s", p.english.c_str());
    sentence s = steamSentence(o, false);
    if (o.problems.empty()) note("steam: %s", s.english.c_str());
    defer([this, s] {
      steamBusy = false;
      msg = s.shown;
    });
  };
  if (auto started = startDetached(std::move(work)); !started)
    msg = format(tr("Could not add it to Steam: %s"), started.error().text.c_str());
  else
    steamBusy = true;
}
