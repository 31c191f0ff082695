// The once-per-run check for a newer release of the single-game edition's project. It runs
// on a detached thread, never reports a failure, and writes only newTag and newURL, under mu.
#include "app/app.h"
#include "base/thread.h"
#include "catalog/releases.h"

void App::startUpdateCheck() {
  // Development builds, screenshot runs and the all-games edition ask nothing of the network.
  if (version.empty() || !version.starts_with("v") || !shots.empty() || games) return;
  auto check = [this, repo = m.repo] {
    releaseRef r = latest(repo, version);
    std::lock_guard<std::mutex> lock(mu);
    newTag = std::move(r.tag);
    newURL = std::move(r.url);
  };
  (void)startDetached(std::move(check));  // no thread, no check: the header simply offers nothing
}
