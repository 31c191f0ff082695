// The once-per-run check for a newer release of the single-game edition's project. It runs
// aside, never reports a failure, and its answer writes only newTag and newURL, under mu.
#include "app/app.h"
#include "catalog/releases.h"

void App::startUpdateCheck() {
  // Development builds, screenshot runs and the all-games edition ask nothing of the network.
  if (version.empty() || !version.starts_with("v") || !shots.empty() || games) return;
  auto check = [repo = m.repo] { return latest(repo, version); };
  auto answered = [this](releaseRef r) {
    std::lock_guard<std::mutex> lock(mu);
    newTag = std::move(r.tag);
    newURL = std::move(r.url);
  };
  runAside(aside, std::move(check), std::move(answered), nullptr);  // no thread, no check: the header offers nothing
}
